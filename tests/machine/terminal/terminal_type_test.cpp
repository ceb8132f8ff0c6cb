#include "machine/terminal/terminal_type.h"

#include <gtest/gtest.h>

namespace tastenmeister {
namespace {

TEST(TerminalType, EightColourEntriesOfTheBrightFamiliesHaveA256ColourSibling) {
  const struct {
    const char* term;
    const char* entry;
  } kCases[] = {
      {"xterm", "xterm-256color"},
      {"xterm-color", "xterm-256color"},
      {"screen", "screen-256color"},
      {"screen.xterm-new", "screen-256color"},
      {"tmux", "tmux-256color"},
      {"rxvt", "rxvt-256color"},
      {"vte", "vte-256color"},
      {"gnome", "gnome-256color"},
      // The Linux console shows bold bright; the rest is not known to do better.
      {"linux", ""},
      {"vt100", ""},
      {"ansi", ""},
      {"xtermish", ""},
      {"", ""},
  };
  for (const auto& [term, entry] : kCases) EXPECT_EQ(entry, brightColourEntry(term)) << term;
}

}  // namespace
}  // namespace tastenmeister
