#include "machine/terminal/terminal_type.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <fcntl.h>
#include <ncursesw/curses.h>
#include <ncursesw/term.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "machine/terminal/terminal_charset.h"

namespace tastenmeister {

namespace {

// Loads entry as the current terminfo entry; false when there is none.
bool loadEntry(const std::string& entry) {
  int error = 0;
  return setupterm(entry.c_str(), STDOUT_FILENO, &error) == OK;
}

void unloadEntry() {
  if (cur_term != nullptr) del_curterm(cur_term);
}

// TERM as it may stand in a message: a terminal's name, nothing that could
// steer the terminal the message goes to.
std::string printable(std::string_view term) {
  std::string shown;
  for (char ch : term) {
    if (ch > ' ' && ch < 127) shown += ch;
  }
  return shown.empty() ? "?" : shown;
}

// True when the process may open no more files (the limit of ulimit -n).
bool noFileLeftToOpen() {
  const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (probe >= 0) ::close(probe);
  return probe < 0 && (errno == EMFILE || errno == ENFILE);
}

}  // namespace

std::string terminfoString(const char* capability) {
  char* value = tigetstr(capability);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  return value;
}

std::runtime_error terminalRefusal() {
  // Too little memory left for the terminfo entry or ncurses' screen (an address-space limit).
  if (errno == ENOMEM)
    return std::runtime_error(textForLocale("Der Arbeitsspeicher reicht nicht aus."));
  // A terminfo entry that cannot even be opened says nothing about TERM.
  if (noFileLeftToOpen()) {
    return std::runtime_error(textForLocale(
        "Zu viele offene Dateien: das Terminal lässt sich nicht ansteuern (ulimit -n prüfen)."));
  }
  return std::runtime_error(
      textForLocale("Das Terminal lässt sich nicht ansteuern (TERM prüfen)."));
}

void requireInputAndOutputAreTerminals() {
  if (isatty(STDIN_FILENO) != 1 || isatty(STDOUT_FILENO) != 1) {
    throw std::runtime_error(
        textForLocale("Die Eingabe oder Ausgabe ist kein Terminal, das Programm läuft nur in "
                      "einem. Über ssh bitte mit ssh -t verbinden."));
  }
}

std::string brightColourEntry(std::string_view term) {
  static constexpr std::string_view kFamilies[][2] = {
      {"xterm", "xterm-256color"}, {"screen", "screen-256color"}, {"tmux", "tmux-256color"},
      {"rxvt", "rxvt-256color"},   {"vte", "vte-256color"},       {"gnome", "gnome-256color"},
  };
  for (const auto& [family, entry] : kFamilies) {
    if (term.substr(0, family.size()) != family) continue;
    std::string_view rest = term.substr(family.size());
    if (rest.empty() || rest[0] == '-' || rest[0] == '.') return std::string(entry);
  }
  return {};
}

std::string chooseTerminalType() {
  const char* term = std::getenv("TERM");
  std::string entry = term != nullptr ? term : "";
  // Without a usable TERM, xterm's conventions are the likeliest to work.
  if (entry.empty() || !loadEntry(entry)) {
    entry = "xterm";
    if (!loadEntry(entry)) throw terminalRefusal();
  }
  if (terminfoString("cup").empty()) {
    unloadEntry();
    throw std::runtime_error(textForLocale(
        "Das Terminal kann den Cursor nicht setzen, das Programm braucht das: TERM=" +
        printable(entry) + " kann das nicht. Bitte TERM passend setzen (etwa xterm-256color)."));
  }
  int colours = tigetnum("colors");
  unloadEntry();
  // Eight colours: bold would stand in for the bright ones, which many
  // emulators of these families show in the normal colour.
  if (colours >= 8 && colours < 16 && term != nullptr && entry == term) {
    std::string bright = brightColourEntry(entry);
    if (!bright.empty() && loadEntry(bright)) {
      if (tigetnum("colors") >= 16) entry = bright;
      unloadEntry();
    }
  }
  return entry;
}

}  // namespace tastenmeister
