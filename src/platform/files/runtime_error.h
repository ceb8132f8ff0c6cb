#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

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

// What kind of step failed, for picking the error number of an errno value.
enum class FileStep { kOpen, kRead, kWrite, kClose };

// The familiar error number for errno value err: 2 file not found, 3 path
// not found, 4 too many open files, 5 access denied, 100 read error, 101 write
// error (also for a full disk or a size limit met while creating).
int errorNumberFor(int err, FileStep step);

// The German reason for errno value err, for the detail line.
std::string germanReason(int err, FileStep step);

// Throws the RuntimeError for a failed step on file (a UTF-8 host name).
[[noreturn]] void throwFileError(int err, FileStep step, std::string_view location,
                                 std::string_view file);

// Writes all of bytes to fd, going on after short writes and interruptions,
// and says how it went: 0, or the errno value of the failure (EAGAIN when a
// non-blocking fd takes nothing for two seconds, a FIFO nobody reads); written
// is how many bytes went out. An interruption by a signal that ends the
// program throws ProgramEnd.
int writeAll(int fd, std::string_view bytes, size_t& written);

// writeAll, with any failure thrown as the RuntimeError for a failed write
// step on file.
void writeAllOrThrow(int fd, std::string_view bytes, std::string_view location,
                     std::string_view file);

}  // namespace tastenmeister
