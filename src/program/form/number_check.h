#pragma once

#include <optional>
#include <string_view>

namespace tastenmeister {

// The value of a text that reads, as a whole, as a decimal number: leading
// spaces, an optional sign, digits with an optional fraction, an optional
// exponent ("e" or "E" with a whole number). Nothing else may follow, not
// even a space; an empty text is no number.
std::optional<double> readDecimalNumber(std::string_view text);

// True when the text is a decimal number within minimum..maximum, inclusive.
bool numberWithinLimits(std::string_view text, double minimum, double maximum);

}  // namespace tastenmeister
