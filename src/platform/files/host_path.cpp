/*
 * Splits and joins paths purely as text, without asking the file system, so ".." and links stay as
 * written.
 */
#include "platform/files/host_path.h"

namespace tastenmeister {

std::string parentFolder(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  // Only slashes before the name: the folder is the root.
  const size_t end = path.find_last_not_of('/', slash);
  if (end == std::string_view::npos) return "/";
  // For "a//b" slash is 2 and end is 0, which gives "a".
  return std::string(path.substr(0, end + 1));
}

std::string_view lastName(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string joinPath(std::string_view folder, std::string_view name) {
  if (folder.empty() || (!name.empty() && name.front() == '/')) return std::string(name);
  std::string joined(folder);
  // folder is not empty here, so back() is valid; "/" and "x" give "/x".
  if (joined.back() != '/') joined += '/';
  joined += name;
  return joined;
}

}  // namespace tastenmeister
