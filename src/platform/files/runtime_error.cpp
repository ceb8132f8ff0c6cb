/*
 * Builds the exception's message and keeps its parts, with the number clamped alike in both.
 */
#include "platform/files/runtime_error.h"

#include <algorithm>
#include <utility>

namespace tastenmeister {

// The base copies location before location_ takes it by move; number 300 becomes 255.
RuntimeError::RuntimeError(int number, std::string location, std::string detail)
    : std::runtime_error("Runtime error " + std::to_string(std::clamp(number, 1, 255)) + " at " +
                         location + "."),
      number_(std::clamp(number, 1, 255)),
      location_(std::move(location)),
      detail_(std::move(detail)) {}

}  // namespace tastenmeister
