#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tastenmeister {

// Access for small files that are read from the start and written in one
// go. Every failure throws RuntimeError with location as its code location
// and the file's host name and the German reason as its detail; a signal
// that ends the program ends a long read (ProgramEnd).

// Hands the file's bytes to onBlock, block by block from the start, until onBlock
// returns false or the file ends: only what onBlock asks for is read. A FIFO or
// device gives what it holds at once, at most one block, without waiting.
void readFileBlocks(const std::string& path, std::string_view location,
                    const std::function<bool(std::string_view)>& onBlock);

// Makes bytes the contents of the file at path (a symbolic link is followed),
// wherever writing that file itself is allowed:
// - a missing file is created through a temporary file beside it and a rename;
// - an existing regular file with one link and no extended attributes (ACLs)
//   is replaced the same way when its folder takes a new file and the new
//   file can be given the old one's owner, group and permission bits; a
//   failure then leaves the old contents whole;
// - otherwise (a read-only or sticky folder, another user's file, a hard
//   link, no room for a second copy: ENOSPC, EFBIG, EDQUOT) the file is
//   written in place: the new bytes over the old ones, then cut to their
//   length and flushed to disk, so that a kill leaves the old or the new
//   bytes at the start of the file; a failure on the way puts the old bytes
//   and the old length back;
// - a device or FIFO is written as it is, never waited on for ever.
// An existing regular file is locked for writing (an open-file-description
// lock on the whole file) from before the first byte until the save is
// done, so that saves of two programs at once follow one another; one that
// gets no lock within 2 s is refused with nothing changed. A file that
// cannot be opened for writing (read-only) is refused. Leftover temporary
// files of an earlier save that was killed are removed.
void replaceFile(const std::string& path, std::string_view bytes, std::string_view location);

}  // namespace tastenmeister
