#pragma once

#include <stdexcept>
#include <string>

namespace tastenmeister {

// A failed file operation. It ends the program: main restores the terminal,
// prints "Runtime error N at LOCATION." and exits with N.
class RuntimeError : public std::runtime_error {
 public:
  // number is kept within 1-255; location names the operation ("saveSettings");
  // detail is an optional German line for the user (file name and reason).
  RuntimeError(int number, std::string location, std::string detail = {});

  int number() const { return number_; }
  const std::string& location() const { return location_; }
  const std::string& detail() const { return detail_; }

 private:
  int number_;
  std::string location_;
  std::string detail_;
};

}  // namespace tastenmeister
