#pragma once

#include <string>
#include <string_view>

#include "platform/files/error_numbers.h"
#include "platform/files/file_descriptor.h"

namespace tastenmeister {

// A text file that the program adds to. Every write goes to the system at
// once in one call, with no buffering in the program, so whatever was written
// survives the program's crash. Each step is checked; a failure throws the
// RuntimeError of the step, naming location.
class AppendFile {
 public:
  // An open file is closed unchecked at the end: the way out when an error is under way.
  AppendFile() = default;
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  // Opens an existing file for adding at its end. An end-of-file mark (26)
  // in its last 128 bytes is cut off first, with everything after it.
  void openForAppend(const std::string& file, std::string_view location);
  // Creates the file empty when it is missing. An existing file is never
  // emptied: it is added to as it is.
  void create(const std::string& file, std::string_view location);
  // Writes bytes at the end of the file.
  void write(std::string_view bytes, std::string_view location);
  void close(std::string_view location);
  bool isOpen() const { return fd_.isOpen(); }

 private:
  void open(const std::string& file, int flags, std::string_view location);
  void cutAtEndOfFileMark(std::string_view location);
  [[noreturn]] void fail(int err, FileStep step, std::string_view location);

  FileDescriptor fd_;
  std::string name_;
};

}  // namespace tastenmeister
