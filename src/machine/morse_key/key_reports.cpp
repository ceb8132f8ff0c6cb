#include "machine/morse_key/key_reports.h"

namespace tastenmeister {

namespace {

// Press and release of every button, reported in the SGR form where the
// terminal knows it (the X10 form otherwise).
constexpr char kMouseOn[] = "\x1b[?1000h\x1b[?1006h";
constexpr char kMouseOff[] = "\x1b[?1006l\x1b[?1000l";
// The kitty keyboard protocol: its query, and its flags pushed and popped.
// Event types (2), all keys as escape codes (8) so that a lone Ctrl is
// reported, and the text of each key (16) so that other keys type as ever.
constexpr char kProtocolQuery[] = "\x1b[?u";
constexpr char kProtocolPush[] = "\x1b[>26u";
constexpr char kProtocolPop[] = "\x1b[<u";

}  // namespace

std::string KeyReports::start() {
  if (inUse_) return {};
  inUse_ = true;
  protocol_ = false;
  return std::string(kMouseOn) + kProtocolQuery;
}

std::string KeyReports::answered() {
  if (!inUse_ || protocol_) return {};
  protocol_ = true;
  return kProtocolPush;
}

std::string KeyReports::stop() {
  std::string bytes = undo();
  inUse_ = false;
  protocol_ = false;
  return bytes;
}

std::string KeyReports::undo() const {
  if (!inUse_) return {};
  return (protocol_ ? std::string(kProtocolPop) : std::string()) + kMouseOff;
}

std::string KeyReports::redo() const {
  if (!inUse_) return {};
  return std::string(kMouseOn) + (protocol_ ? kProtocolPush : "");
}

}  // namespace tastenmeister
