#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tastenmeister {

// Whole-file access for small files that are read in one go and written in
// one go. Every failure throws RuntimeError with location as its code
// location and the file's host name and the German reason as its detail.

// The bytes of the file at path, read in large blocks.
std::string readWholeFile(const std::filesystem::path& path, std::string_view location);

// Makes bytes the contents of the file at path, creating it when missing.
// The bytes go to a temporary file beside it, are flushed to disk and then
// renamed over it, so a failure leaves the old contents whole. A symbolic
// link is followed and the file it points to is replaced; an existing file
// keeps its permission bits and must itself be writable. A target that is no
// regular file (a device, say) is written in place.
void replaceFile(const std::filesystem::path& path, std::string_view bytes,
                 std::string_view location);

}  // namespace tastenmeister
