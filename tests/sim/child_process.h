#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "sim/plain_user.h"

namespace tastenmeister {

// The exit code that body gives in a child process: the number of the
// RuntimeError it throws at expectedLocation, 0 when it throws none (250 for
// one thrown elsewhere, 251 for any other exception).
int exitCodeInChild(const std::function<void()>& body, const std::string& expectedLocation);

}  // namespace tastenmeister
