#pragma once

#include <cstddef>
#include <string_view>

namespace tastenmeister {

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
