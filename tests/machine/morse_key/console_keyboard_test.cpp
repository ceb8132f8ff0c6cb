/*
 * Follows console key bytes through three stages: bytes into key code changes, changes into typed
 * keys and Ctrl button events by way of a keymap, and button events into the port bytes the Morse
 * key reads. Each table row gets a fresh decoder or keyboard, so nothing held in one row reaches
 * the next. The keyboard tests share one keymap built by hand, so they need no real console.
 */
#include "machine/morse_key/console_keyboard.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machine/morse_key/console_key_codes.h"
#include "machine/morse_key/console_keymap.h"
#include "machine/morse_key/console_keys.h"
#include "machine/morse_key/morse_key.h"

namespace tastenmeister {
namespace {

using Bytes = std::vector<uint8_t>;

// One decoder takes all the reads in turn, so a long code begun in one read can be finished by the
// next.
std::vector<ConsoleKeyChange> changesOf(const std::vector<Bytes>& reads) {
  ConsoleKeyCodes codes;
  std::vector<ConsoleKeyChange> changes;
  for (const Bytes& read : reads) codes.feed(read, changes);
  return changes;
}

TEST(ConsoleKeyCodes, PressesReleasesRepeatsAndLongCodesInAnyPieces) {
  struct Case {
    const char* what;
    std::vector<Bytes> reads;
    std::vector<ConsoleKeyChange> changes;
  };
  // In a one-byte code the top bit marks the release: 0x1D is 29 down, and 0x9D, 128 + 29, is 29
  // up. The last field of a change is true when the press is a repeat of a key already down.
  const Case cases[] = {
      {"Left Ctrl down and up", {{0x1D, 0x9D}}, {{29, true, false}, {29, false, false}}},
      {"the console repeats a held key",
       {{0x61, 0x61, 0x61, 0xE1}},
       {{97, true, false}, {97, true, true}, {97, true, true}, {97, false, false}}},
      // 183 = 1 * 128 + 55: 0 (128 for the release), then 128 + 1 and 128 + 55.
      {"a code above 127 in three bytes",
       {{0x00, 0x81, 0xB7, 0x80, 0x81, 0xB7}},
       {{183, true, false}, {183, false, false}}},
      {"split between reads",
       {{0x00}, {0x81}, {0xB7, 0x1D}},
       {{183, true, false}, {29, true, false}}},
      {"a long code broken off: the byte that breaks it is read afresh",
       {{0x00, 0x81, 0x1E}},
       {{30, true, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.changes, changesOf(c.reads));
  }
}

// Symbols as KDGKBENT gives them.
constexpr uint16_t latin(char32_t c) {
  return static_cast<uint16_t>(c);
}
// The high byte 0x0B marks a letter, which Caps Lock acts on; q becomes 0x0B71. A symbol from
// latin() has 0 there.
constexpr uint16_t letter(char32_t c) {
  return static_cast<uint16_t>(0x0B00 | c);
}
// The XOR sets the top four bits, which keeps these symbols apart from the typed ones above: ö,
// 0x00F6, becomes 0xF0F6.
constexpr uint16_t unicode(char32_t c) {
  return static_cast<uint16_t>(c ^ 0xF000);
}
constexpr uint16_t kShift = 0x0700, kAltGr = 0x0701, kCtrl = 0x0702, kAlt = 0x0703;
constexpr uint16_t kEnter = 0x0201, kCapsLock = 0x0207;
constexpr uint16_t function(int n) {
  return static_cast<uint16_t>(0x0100 + n);
}
// Consoles count from 1 but their symbols from 0, so console(2) is 0x0501.
constexpr uint16_t console(int n) {
  return static_cast<uint16_t>(0x0500 + n - 1);
}
constexpr int kPlain = 0;
constexpr int kShiftTable = ConsoleKeymap::kShift;
constexpr int kAltGrTable = ConsoleKeymap::kAltGr;
constexpr int kAltTable = ConsoleKeymap::kAlt;
// A table's number is the set of its modifier bits, so two modifiers held together are the OR of
// both, and 0 is the plain table.
constexpr int kCtrlAltTable = ConsoleKeymap::kCtrl | ConsoleKeymap::kAlt;

// Part of a German keymap (de-latin1 in Unicode mode): Z and Y change places
// with the US layout, ö lies where the US ";" does, AltGr+Q is "@".
ConsoleKeymap germanKeymap() {
  ConsoleKeymap keymap;
  auto both = [&](int code, uint16_t plain, uint16_t shifted) {
    keymap.set(kPlain, code, plain);
    keymap.set(kShiftTable, code, shifted);
  };
  both(1, latin(0x1B), latin(0x1B));
  both(12, latin(U'ß'), latin(U'?'));
  // The keymap gives DEL for this key, while the Backspace case below expects the event for 8.
  both(14, latin(0x7F), latin(0x7F));
  both(16, letter(U'q'), letter(U'Q'));
  keymap.set(kAltGrTable, 16, latin(U'@'));
  both(21, letter(U'z'), letter(U'Z'));
  both(28, kEnter, kEnter);
  both(38, letter(U'l'), letter(U'L'));
  both(39, unicode(U'ö'), unicode(U'Ö'));
  both(44, letter(U'y'), letter(U'Y'));
  both(58, kCapsLock, kCapsLock);
  both(59, function(0), function(12));
  both(60, function(1), function(13));
  both(103, 0x0603, 0x0603);  // up
  both(183, letter(U'x'), letter(U'X'));
  // Modifiers stand in the plain table alone, though the cases also press Alt while Ctrl is down.
  for (int code : {29, 97}) keymap.set(kPlain, code, kCtrl);
  for (int code : {42, 54}) keymap.set(kPlain, code, kShift);
  keymap.set(kPlain, 56, kAlt);
  keymap.set(kPlain, 100, kAltGr);
  // Both tables get the same symbols, so F1 and F2 switch consoles with Alt whether or not a Ctrl,
  // which is also a button, is held.
  for (int table : {kAltTable, kCtrlAltTable}) {
    keymap.set(table, 59, console(1));
    keymap.set(table, 60, console(2));
    keymap.set(table, 38, 0x086C);  // Meta_l
  }
  return keymap;
}

InputEvent press(uint8_t button) {
  return {InputEvent::Kind::kConsoleKeyPress, button};
}
InputEvent release(uint8_t button) {
  return {InputEvent::Kind::kConsoleKeyRelease, button};
}
// A key pressed and let go.
Bytes tap(uint8_t code) {
  // Works for codes up to 127 only: a higher one has the top bit set already, so press and release
  // would be the same byte. That is why the cases spell out key 183.
  return {code, static_cast<uint8_t>(code | 0x80)};
}
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(ConsoleKeyboard, KeysTypeThroughTheConsolesKeymapAndTheCtrlKeysAreTheButtons) {
  struct Case {
    const char* what;
    Bytes bytes;
    std::vector<InputEvent> events;
    // The console asked for is feed's return value, not an event; it stays empty in rows that
    // switch nothing.
    std::optional<int> console = std::nullopt;
  };
  // In the mouse row, 32 less 32 is button 0, while 35 less 32 is 3, the X10 release that names no
  // button, hence kAllButtons. The Ctrl+Alt+F1 row ends with Ctrl still down, so it has a press
  // and no release.
  const Case cases[] = {
      {"l, which starts the transcript", tap(38), {keyEvent('l')}},
      {"Shift+l is L", Bytes{42} + tap(38) + Bytes{0xAA}, {keyEvent('L')}},
      {"Caps Lock makes l an L", tap(58) + tap(38), {keyEvent('L')}},
      {"the German Z and Y", tap(21) + tap(44), {keyEvent('z'), keyEvent('y')}},
      {"ö and ß as their CP437 bytes", tap(39) + tap(12), {keyEvent(148), keyEvent(225)}},
      {"AltGr+Q", Bytes{100} + tap(16) + Bytes{0xE4}, {keyEvent('@')}},
      {"Esc, Enter and Backspace",
       tap(1) + tap(28) + tap(14),
       {keyEvent(27), keyEvent(13), keyEvent(8)}},
      {"an arrow and a function key",
       tap(103) + tap(59),
       {extendedKeyEvent(72), extendedKeyEvent(59)}},
      {"a key above 127", Bytes{0x00, 0x81, 0xB7, 0x80, 0x81, 0xB7}, {keyEvent('x')}},
      {"a held letter types again, as the console repeats it",
       Bytes{38, 38, 0xA6},
       {keyEvent('l'), keyEvent('l')}},
      {"Left and Right Ctrl", tap(29) + tap(97), {press(0), release(0), press(1), release(1)}},
      {"a held Ctrl's repeat counts nothing", Bytes{29, 29, 29, 0x9D}, {press(0), release(0)}},
      {"a key typed while Ctrl is held types as without it",
       Bytes{97} + tap(38) + Bytes{0xE1},
       {press(1), keyEvent('l'), release(1)}},
      {"Alt+F2 switches to the second console", Bytes{56} + tap(60) + Bytes{0xB8}, {}, 2},
      {"Ctrl+Alt+F1 to the first; the Ctrl is the button still",
       Bytes{29, 56} + tap(59),
       {press(0)},
       1},
      {"Alt with a letter types nothing", Bytes{56} + tap(38) + Bytes{0xB8}, {}},
      {"a key of no symbol types nothing", tap(30), {}},
      // The console's mouse reports for gpm (X10: the button plus 32, then the cell).
      {"gpm's mouse reports between the key codes",
       tap(29) + Bytes{0x1B, '[', 'M', 32, 40, 40} + Bytes{0x1B, '[', 'M', 35, 40, 40} + tap(1),
       {press(0),
        release(0),
        {InputEvent::Kind::kMousePress, 0},
        {InputEvent::Kind::kMouseRelease, InputEvent::kAllButtons},
        keyEvent(27)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ConsoleKeyboard keyboard(germanKeymap());
    std::vector<InputEvent> events;
    EXPECT_EQ(c.console, keyboard.feed(c.bytes, events));
    EXPECT_EQ(c.events, events);
  }
}

TEST(ConsoleKeyboard, WhatWasHeldWhenTheConsoleWasSwitchedAwayCountsAsUp) {
  ConsoleKeyboard keyboard(germanKeymap());
  std::vector<InputEvent> events;
  // Ctrl held, Alt+F2: both releases went to the other console.
  keyboard.feed(Bytes{29, 56, 60}, events);
  // Without this the keyboard would still count Ctrl and Alt as down: the next 29 would be a
  // repeat that gives no press, and l would be looked up with Alt, where it types nothing.
  keyboard.forgetHeld();
  events.clear();
  keyboard.feed(Bytes{29} + tap(38), events);
  EXPECT_EQ((std::vector<InputEvent>{press(0), keyEvent('l')}), events);
}

TEST(ConsoleKeys, ItsPressesAndReleasesAreTheMorseKeysButtonsAndATapIsNotLost) {
  std::vector<std::unique_ptr<MorseKeySource>> sources;
  sources.push_back(std::make_unique<ConsoleKeys>());
  MorseKey key(std::move(sources));
  // A held button pulls its bit low: 0xEF has bit 4 clear, 0xDF bit 5, and 0xFF none.
  constexpr int kNone = 0xFF, kButton1 = 0xEF, kButton2 = 0xDF;
  // A tap of Left Ctrl in one read, then Right Ctrl held.
  for (const InputEvent& event : {press(0), release(0), press(1)}) key.handleReport(event);
  // Each of the three reports is shown for two readings before the next one, so the tap survives
  // although its release came before the first reading. After that the last state, button 2 down,
  // stays.
  std::vector<int> readings;
  for (int i = 0; i < 6; ++i) readings.push_back(key.read());
  EXPECT_EQ((std::vector<int>{kButton1, kButton1, kNone, kNone, kButton2, kButton2}), readings);
  // A typed letter is no button and must not take up readings of its own; only the release that
  // follows shows.
  key.handleReport(keyEvent('l'));
  key.handleReport(release(1));
  readings.clear();
  for (int i = 0; i < 2; ++i) readings.push_back(key.read());
  EXPECT_EQ((std::vector<int>{kNone, kNone}), readings);
}

}  // namespace
}  // namespace tastenmeister
