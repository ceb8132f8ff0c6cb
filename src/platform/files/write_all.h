#pragma once

#include <cstddef>
#include <string_view>

namespace tastenmeister {

// The write loop of files: every byte goes out, or the failure is told. It
// goes on after short writes and interruptions, waits up to two seconds for
// room on a non-blocking descriptor (a FIFO nobody reads), and never lets a
// reader that left raise SIGPIPE: that is EPIPE. (The terminal's writer, by
// contrast, gives up quietly, as there is nobody to tell.)

// Writes all of bytes to fd: 0, or the errno value that stopped it (EAGAIN
// when fd took nothing for two seconds); written is how many bytes went out.
// An interruption by a signal that ends the program throws ProgramEnd.
int writeAllOrError(int fd, std::string_view bytes, size_t& written);

// writeAllOrError, with any failure thrown as the RuntimeError of a failed
// write step on file.
void writeAllOrThrow(int fd, std::string_view bytes, std::string_view location,
                     std::string_view file);

}  // namespace tastenmeister
