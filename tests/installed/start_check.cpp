// Starts an installed or unpacked tastenmeister (the path given) in a
// pseudo-terminal in an empty folder, waits for its main screen and leaves it
// with Esc. Exits 0 when all of that happened.
#include <iostream>
#include <string>

#include "terminal_session.h"

using tastenmeister::ExitStatus;
using tastenmeister::SessionOptions;
using tastenmeister::TerminalSession;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " PROGRAM\n";
    return 2;
  }
  SessionOptions options;
  options.binary = argv[1];
  TerminalSession session(options);
  auto fail = [&](const std::string& what) {
    std::cerr << argv[1] << ": " << what << "\n" << session.screenDump();
    return 1;
  };
  if (!session.waitForText("╡ Tastenmeister V3.0 ╞", 1) ||
      !session.waitForText("Eingabe der Morse-Parameter: (Ende mit [Esc]!)", 4)) {
    return fail("no main screen");
  }
  session.type(tastenmeister::keys::kEsc);
  std::optional<ExitStatus> status = session.waitForExit();
  if (!status) return fail("still running after Esc");
  if (*status != ExitStatus::exited(0)) {
    std::cerr << argv[1] << ": ended with " << *status << "\n";
    return 1;
  }
  if (!session.readFile("morsinit.txt")) return fail("no morsinit.txt written in its folder");
  std::cout << argv[1] << ": main screen shown, Esc ended it with exit code 0\n";
  return 0;
}
