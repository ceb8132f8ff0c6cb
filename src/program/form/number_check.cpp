#include "program/form/number_check.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace tastenmeister {

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Takes a run of digits from the front of text; returns how many.
size_t digitRunLength(std::string_view text, size_t from) {
  size_t end = from;
  while (end < text.size() && isDigit(text[end])) ++end;
  return end - from;
}

// Where the first significant digit stands, as a power of ten, or nothing
// when every digit is 0. Decides between infinity and zero when the value
// lies beyond what a double holds.
std::optional<long long> leadingPower(std::string_view whole, std::string_view fraction,
                                      long long exponent) {
  for (size_t i = 0; i < whole.size(); ++i) {
    if (whole[i] != '0') return static_cast<long long>(whole.size() - i - 1) + exponent;
  }
  for (size_t i = 0; i < fraction.size(); ++i) {
    if (fraction[i] != '0') return -static_cast<long long>(i + 1) + exponent;
  }
  return std::nullopt;
}

}  // namespace

std::optional<double> readDecimalNumber(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size() && text[pos] == ' ') ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  size_t numberStart = pos;
  size_t wholeLength = digitRunLength(text, pos);
  if (wholeLength == 0) return std::nullopt;
  std::string_view whole = text.substr(pos, wholeLength);
  pos += wholeLength;
  std::string_view fraction;
  if (pos < text.size() && text[pos] == '.') {
    size_t fractionLength = digitRunLength(text, pos + 1);
    if (fractionLength == 0) return std::nullopt;
    fraction = text.substr(pos + 1, fractionLength);
    pos += 1 + fractionLength;
  }
  long long exponent = 0;
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    ++pos;
    bool negativeExponent = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
      negativeExponent = text[pos] == '-';
      ++pos;
    }
    size_t exponentLength = digitRunLength(text, pos);
    if (exponentLength == 0) return std::nullopt;
    // Saturates: far beyond any double's range the exact figure no longer matters.
    for (char digit : text.substr(pos, exponentLength)) {
      exponent = std::min(exponent * 10 + (digit - '0'), 1'000'000LL);
    }
    if (negativeExponent) exponent = -exponent;
    pos += exponentLength;
  }
  if (pos != text.size()) return std::nullopt;

  std::optional<long long> power = leadingPower(whole, fraction, exponent);
  if (!power) return negative ? -0.0 : 0.0;
  double magnitude = 0;
  std::string_view digits = text.substr(numberStart);
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  if (error == std::errc::result_out_of_range) {
    magnitude = *power > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (error != std::errc() || end != digits.data() + digits.size()) {
    return std::nullopt;
  }
  return negative ? -magnitude : magnitude;
}

bool numberWithinLimits(std::string_view text, double minimum, double maximum) {
  std::optional<double> number = readDecimalNumber(text);
  return number && minimum <= *number && *number <= maximum;
}

}  // namespace tastenmeister
