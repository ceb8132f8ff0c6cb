#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <stdexcept>
#include <typeinfo>

#include "machine/real_platform.h"
#include "machine/terminal/emergency_restore.h"
#include "platform/files/runtime_error.h"
#include "platform/program_end.h"
#include "program/shell/program.h"

using namespace tastenmeister;

// Every way out gives the terminal back first (platform.reset()), then says
// why the program ended.
int main() {
  // Past a file-size limit a write should fail and be reported, not kill the
  // program with the terminal still in raw mode.
  std::signal(SIGXFSZ, SIG_IGN);
  std::optional<RealPlatform> platform;
  try {
    platform.emplace();
    int code = runProgram(*platform);
    platform->restoreTerminal(true);
    return code;
  } catch (const RuntimeError& error) {
    platform.reset();
    std::printf("%s\n", error.what());
    if (!error.detail().empty()) std::printf("%s\n", error.detail().c_str());
    std::fflush(stdout);
    return error.number();
  } catch (const ProgramEnd& end) {
    // Ended while another process group holds the terminal (the shell took
    // it at a stop): only the program's own modes are undone, as a signal
    // handler undoes them, for the terminal's settings are the shell's now.
    if (!programOwnsTerminal()) {
      emergencyRestore();
      struct sigaction now = {};
      sigaction(end.signal, nullptr, &now);
      if (now.sa_handler != SIG_IGN) endBySignal(end.signal);
      ::_exit(128 + end.signal);
    }
    platform.reset();
    // A signal ignored by whoever started the program (SIGHUP under nohup)
    // stays so: the status then says which one it was.
    struct sigaction before = {};
    sigaction(end.signal, nullptr, &before);
    if (before.sa_handler != SIG_IGN) endBySignal(end.signal);
    return 128 + end.signal;
  } catch (const std::bad_alloc&) {
    platform.reset();
    std::fprintf(stderr, "Tastenmeister: Der Arbeitsspeicher reicht nicht aus.\n");
    return 1;
  } catch (const std::exception& error) {
    platform.reset();
    // The program's own refusals are German sentences; anything else came from a library.
    if (typeid(error) == typeid(std::runtime_error)) {
      std::fprintf(stderr, "Tastenmeister: %s\n", error.what());
    } else {
      std::fprintf(stderr, "Tastenmeister: Unerwarteter Fehler (%s).\n", error.what());
    }
    return 1;
  } catch (...) {
    platform.reset();
    std::fprintf(stderr, "Tastenmeister: Unerwarteter Fehler.\n");
    return 1;
  }
}
