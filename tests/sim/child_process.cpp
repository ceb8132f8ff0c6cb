/*
 * Runs a function in a forked copy of the process, so that its changes to limits or memory leave
 * the parent untouched. The child leaves by _exit, which skips exit handlers inherited from the
 * parent.
 */
#include "sim/child_process.h"

#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <system_error>

#include "platform/files/runtime_error.h"

namespace tastenmeister {

int exitCodeInChild(const std::function<void()>& body, const std::string& expectedLocation) {
  pid_t child = ::fork();
  if (child == 0) {
    try {
      body();
      ::_exit(0);
    } catch (const RuntimeError& error) {
      ::_exit(error.location() == expectedLocation ? error.number() : 250);
    } catch (...) {
      ::_exit(251);
    }
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child ended by a signal has no exit code and gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string resultInChild(const std::function<std::string()>& body) {
  int report[2];
  if (::pipe(report) != 0) return {};
  pid_t child = ::fork();
  if (child == 0) {
    ::close(report[0]);
    try {
      const std::string text = body();
      (void)!::write(report[1], text.data(), text.size());
    } catch (...) {
    }
    ::_exit(0);
  }
  ::close(report[1]);
  std::string text;
  char buffer[4096];
  // Drained before waitpid: a child with more text than the pipe holds blocks in write until the
  // parent reads.
  for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<size_t>(n));
  ::close(report[0]);
  ::waitpid(child, nullptr, 0);
  return text;
}

void useUpFileDescriptors() {
  // The lowest free descriptor: every one below it is in use.
  const int free = ::dup(STDERR_FILENO);
  ::close(free);
  struct rlimit limit {};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  // The limit is one above the highest descriptor allowed: with 0 to 4 open, free is 5.
  limit.rlim_cur = static_cast<rlim_t>(free);
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace tastenmeister
