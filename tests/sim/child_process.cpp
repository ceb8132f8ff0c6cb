#include "sim/child_process.h"

#include <grp.h>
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
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace tastenmeister
