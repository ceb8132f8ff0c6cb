/*
 * Lets a process give up root and finds a temporary folder that is reachable without it. The check
 * for root forks first, because the change of user cannot be taken back in the test process.
 */
#include "sim/plain_user.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <system_error>

namespace tastenmeister {

void becomePlainUser() {
  if (::geteuid() != 0) return;
  // Groups and group id go first: after setuid the process no longer has the right to change them.
  if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(252);
}

namespace {

// True when the plain user may pass through every folder on the way to folder.
bool plainUserReaches(const std::filesystem::path& folder) {
  if (::geteuid() != 0) return ::access(folder.c_str(), X_OK) == 0;
  pid_t child = ::fork();
  if (child == 0) {
    becomePlainUser();
    ::_exit(::access(folder.c_str(), X_OK) == 0 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::filesystem::path plainUserTempBase() {
  // Worked out once per process; a later change of TMPDIR has no effect.
  static const std::filesystem::path base = [] {
    std::error_code error;
    std::filesystem::path system = std::filesystem::temp_directory_path(error);
    if (!error && plainUserReaches(system)) return system;
    if (plainUserReaches("/tmp")) return std::filesystem::path("/tmp");
    return std::filesystem::path();
  }();
  return base;
}

}  // namespace tastenmeister
