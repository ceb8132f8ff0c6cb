#pragma once

#include <string>

namespace tastenmeister {

// What the terminal is asked to report while the Morse key is in use: the
// presses and releases of the mouse buttons and, where the terminal speaks
// the kitty keyboard protocol, of the Ctrl keys. At every other time the
// terminal keeps its own text selection and sends keys as it always does.
// Each operation returns the bytes to send to the terminal.
class KeyReports {
 public:
  // Mouse reports on, and the protocol's query.
  std::string start();
  // The terminal answered the query: while the key is in use, the
  // protocol's flags for Ctrl presses and releases are pushed.
  std::string answered();
  // Everything start and answered asked for undone; nothing when the key
  // is not in use.
  std::string stop();
  // The bytes that undo what is in force now (the flags popped first), and
  // those that set it again: for a stop (Ctrl+Z) and the end of the program.
  std::string undo() const;
  std::string redo() const;

  bool inUse() const { return inUse_; }

 private:
  bool inUse_ = false;
  bool protocol_ = false;  // the terminal answered the query
};

}  // namespace tastenmeister
