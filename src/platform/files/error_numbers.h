#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace tastenmeister {

// What kind of step failed, for picking the error number of an errno value.
enum class FileStep { kOpen, kRead, kWrite, kClose };

// The familiar error number for errno value err: 2 file not found, 3 path
// not found, 4 too many open files, 5 access denied, 100 read error, 101 write
// error (also for a full disk or a size limit met while creating).
int errorNumberFor(int err, FileStep step);

// The German reason for errno value err, for the detail line; fileType
// (st_mode, 0 when not known) tells what a failed open met.
std::string germanReason(int err, FileStep step, mode_t fileType = 0);

// Throws the RuntimeError for a failed step on file (a UTF-8 host name).
[[noreturn]] void throwFileError(int err, FileStep step, std::string_view location,
                                 std::string_view file);

}  // namespace tastenmeister
