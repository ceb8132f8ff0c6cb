#pragma once

#include <string>
#include <string_view>

namespace tastenmeister {

// Host paths are plain UTF-8 strings, as the system calls take them; these
// take them apart and put them together as the system reads them.

// The folder part of path: all before its last "/" ("/" for a file at the
// root), or "" for a bare name.
std::string parentFolder(std::string_view path);

// The last part of path: all after its last "/".
std::string_view lastName(std::string_view path);

// name inside folder; name itself when it is absolute or folder is "".
std::string joinPath(std::string_view folder, std::string_view name);

}  // namespace tastenmeister
