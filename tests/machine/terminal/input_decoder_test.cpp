/*
 * Checks that terminal input bytes become the expected key, mouse, Ctrl and paste events. A table
 * pairs byte strings with event lists, and one parameterised test runs each row twice: through
 * decodeInput in one go, and through an InputDecoder fed single bytes and then finished. Both runs
 * must give the same list, so a result may not depend on where a read happens to split the input.
 * Two further tests keep one decoder across several feeds and look at its state in between, which
 * the table can't show: whether input is held back and whether a paste is open.
 */
#include "machine/terminal/input_decoder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "machine/terminal/input_events.h"

namespace tastenmeister {

// GoogleTest finds this by argument-dependent lookup, so it stands in the event's own namespace
// and not in the unnamed one below. The names are indexed by the numeric value of the kind: a kind
// added or moved in the enum needs the same change here, or failures print the wrong word or read
// past the array. The cast to int makes the code print as a number, not as a character.
void PrintTo(const InputEvent& event, std::ostream* os) {
  static const char* const kNames[] = {"key",     "extended",    "press",
                                       "release", "ctrl press",  "ctrl release",
                                       "flags",   "paste start", "pasted"};
  *os << kNames[static_cast<int>(event.kind)] << ' ' << int(event.code);
}

namespace {

using Events = std::vector<InputEvent>;
using Kind = InputEvent::Kind;

// Typed characters are expected as CP437 bytes: the two UTF-8 bytes of ä come as key(132), while €
// has no such byte and gives no event.
constexpr auto& key = keyEvent;
// Different encodings of one key share a code, and modifiers are dropped: \x1b[A, \x1bOA and
// \x1b[1;5A are all ext(72).
constexpr auto& ext = extendedKeyEvent;
// Kept apart from key so that a row shows where a paste ends. Line ends differ too: \r\n, \n or \r
// in a paste is one pasted(13), but a typed \n is key(10).
constexpr auto& pasted = pastedKeyEvent;
// The end marker has no event of its own; a row shows it by going from pasted back to key. This
// must be defined before kCases, which copies it during initialisation.
const InputEvent kPaste = pasteStartEvent();
// The button comes without its modifier bits: SGR code 4 is button 0 with a modifier and is
// expected as press(0).
InputEvent press(uint8_t button) {
  return {Kind::kMousePress, button};
}
// SGR reports name the button released: 18 is 16 for a modifier plus button 2, so the row expects
// release(2).
InputEvent release(uint8_t button) {
  return {Kind::kMouseRelease, button};
}
// X10 reports add 32 to the code, so '#' (35) means 3, a release that doesn't say of which button.
// One event therefore stands for all of them.
const uint8_t kAll = InputEvent::kAllButtons;
// A reply of zero is still an event: \x1b[?0u gives flags(0), which differs from no reply at all.
InputEvent flags(uint8_t value) {
  return {Kind::kKeyboardFlags, value};
}
// Repeats of a held Ctrl (event type 2, as in 57442;5:2) add no further press, unlike those of a
// letter, which type it again.
InputEvent ctrlDown(uint8_t side) {
  return {Kind::kCtrlPress, side};
}
InputEvent ctrlUp(uint8_t side) {
  return {Kind::kCtrlRelease, side};
}
// The key reports use 57442 for the left Ctrl and 57448 for the right.
constexpr uint8_t kLeft = 0, kRight = 1;

// The span only views the string. A temporary lives until the end of the full expression, long
// enough for a call to feed, but the span must not be stored beyond that.
std::span<const uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The bytes are a std::string so that they can hold a NUL. A plain literal would end at it, so
// rows with one pass the length as well.
struct Case {
  const char* what;
  std::string bytes;
  Events events;
};

// The modifier field is one more than its bits: 108;5 is l with Ctrl (1 + 4) and gives 108 & 31 =
// key(12); 66 is 1 + Shift 1 + Caps Lock 64, which cancel out to a small l. Literals are split
// where a hex digit follows a hex escape, since "\x80a" would be read as one escape. The length 26
// in a paste row counts bytes, with three each for € and ☺, and must be counted anew if that text
// changes.
const Case kCases[] = {
    {"printable ASCII", "aZ 9~", {key('a'), key('Z'), key(' '), key('9'), key('~')}},
    {"Enter, Tab, both backspaces", "\r\t\x7f\b", {key(13), key(9), key(8), key(8)}},
    {"Ctrl+letters", "\x01\x03\x1a", {key(1), key(3), key(26)}},
    {"Ctrl+Space gives nothing", std::string("a\0b", 3), {key('a'), key('b')}},
    {"umlauts and sharp s",
     "äöüÄÖÜßé",
     {key(132), key(148), key(129), key(142), key(153), key(154), key(225), key(130)}},
    {"characters without a CP437 byte", "€a😀", {key('a')}},
    {"pictures of control bytes type nothing", "☺♪⌂", {}},
    {"invalid UTF-8 bytes",
     "\xff\xc0\x80"
     "a\xe4x",
     {key('a'), key('x')}},
    {"lone Esc", "\x1b", {key(27)}},
    {"Esc twice", "\x1b\x1b", {key(27), key(27)}},
    {"Alt with a key",
     "\x1b"
     "a\x1b\xc3\xa4"
     "b",
     {key('b')}},
    {"CSI arrows", "\x1b[A\x1b[B\x1b[D\x1b[C", {ext(72), ext(80), ext(75), ext(77)}},
    {"SS3 arrows", "\x1bOA\x1bOB\x1bOD\x1bOC", {ext(72), ext(80), ext(75), ext(77)}},
    {"arrows with modifiers", "\x1b[1;5A\x1b[1;2D", {ext(72), ext(75)}},
    {"Home and End",
     "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
     {ext(71), ext(79), ext(71), ext(79), ext(71), ext(79), ext(71), ext(79)}},
    {"Ins Del PgUp PgDn",
     "\x1b[2~\x1b[3~\x1b[5~\x1b[6~\x1b[3;5~",
     {ext(82), ext(83), ext(73), ext(81), ext(83)}},
    {"F1 to F4",
     "\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[11~\x1b[14~\x1b[1;2P",
     {ext(59), ext(60), ext(61), ext(62), ext(59), ext(62), ext(59)}},
    {"F5 to F12",
     "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
     {ext(63), ext(64), ext(65), ext(66), ext(67), ext(68), ext(133), ext(134)}},
    {"Linux console F1 and F5", "\x1b[[A\x1b[[E", {ext(59), ext(63)}},
    {"Shift+Tab", "\x1b[Z", {ext(15)}},
    {"keypad in application mode",
     "\x1bOM\x1bOk\x1bOp\x1bOy",
     {key(13), key('+'), key('0'), key('9')}},
    {"unknown sequences are dropped whole",
     "\x1b[99~\x1b[?1;2c\x1b[201~x\x1b[2;3R\x1bOz\x1b[[Z\x1b[1:2A",
     {key('x')}},
    {"overlong sequence dropped whole",
     "\x1b[" + std::string(100, '1') + "~a\x1bO" + std::string(100, '5') + "Ab",
     {key('a'), key('b')}},
    {"cut off by a new sequence", "\x1b[1\x1b[A", {ext(72)}},
    {"cut off by a control byte", "\x1b[2\r\x1bO\t", {key(13), key(9)}},
    {"cut off at the end", "a\x1b[1;", {key('a')}},
    {"cut off UTF-8",
     "\xc3"
     "a\xe2\x82",
     {key('a')}},
    {"SGR mouse press and release",
     "\x1b[<0;10;5M\x1b[<2;1;1M\x1b[<0;10;5m\x1b[<2;1;1m",
     {press(0), press(2), release(0), release(2)}},
    {"SGR mouse with modifiers", "\x1b[<4;3;3M\x1b[<18;3;3m", {press(0), release(2)}},
    {"SGR wheel and motion are no buttons",
     "\x1b[<64;1;1M\x1b[<65;1;1M\x1b[<32;5;5M\x1b[<35;5;5M",
     {}},
    {"X10 mouse: a release means all buttons",
     "\x1b[M !!\x1b[M\"!!\x1b[M#!!",
     {press(0), press(2), release(kAll)}},
    {"X10 wheel is no button", "\x1b[M`!!\x1b[Ma!!", {}},
    {"X10 coordinates may be any byte",
     "\x1b[M \x1b\x1b"
     "a",
     {press(0), key('a')}},
    {"broken mouse reports", "\x1b[<0;1M\x1b[<0;1;1;1M\x1b[<0;1;1~\x1b[<0;1;1A", {}},

    // The kitty keyboard protocol with event types, all keys as escape codes
    // and their text.
    {"the answer to the protocol's query", "\x1b[?0u\x1b[?26u\x1b[?1;2c", {flags(0), flags(26)}},
    {"Left and Right Ctrl pressed and released",
     "\x1b[57442u\x1b[57448;1:1u\x1b[57442;1:3u\x1b[57448;1:3u",
     {ctrlDown(kLeft), ctrlDown(kRight), ctrlUp(kLeft), ctrlUp(kRight)}},
    {"Ctrl with its own and other modifiers",
     "\x1b[57442;5u\x1b[57448;6:1u\x1b[57442;2:3u\x1b[57448;131:3u",
     {ctrlDown(kLeft), ctrlDown(kRight), ctrlUp(kLeft), ctrlUp(kRight)}},
    {"a held Ctrl's repeats are no presses",
     "\x1b[57442;5u\x1b[57442;5:2u\x1b[57442;5:2u\x1b[57442;1:3u",
     {ctrlDown(kLeft), ctrlUp(kLeft)}},
    {"other modifier keys and locks type nothing",
     "\x1b[57441;2u\x1b[57441;1:3u\x1b[57443;3u\x1b[57444;9u\x1b[57358;65u\x1b[57360u",
     {}},
    {"letters and digits with their text; releases ignored",
     "\x1b[108;;108u\x1b[108;1:3u\x1b[108;2;76u\x1b[49;2;33u\x1b[49;2:3u\x1b[122;65;90u",
     {key('l'), key('L'), key('!'), key('Z')}},
    {"letters without text: Shift and Caps Lock make capitals",
     "\x1b[108u\x1b[108;2u\x1b[108;65u\x1b[108;66u\x1b[49:33;2u\x1b[49;2u",
     {key('l'), key('L'), key('L'), key('l'), key('!'), key('1')}},
    {"a repeat types the key again",
     "\x1b[97;;97u\x1b[97;1:2;97u\x1b[97;1:3u",
     {key('a'), key('a')}},
    {"umlauts by their text, or by the key itself",
     "\x1b[228;;228u\x1b[228;2;196u\x1b[0;;223u\x1b[246u\x1b[8364;;8364u",
     {key(132), key(142), key(225), key(148)}},
    {"Esc, Enter, Tab, Backspace as escape codes",
     "\x1b[27u\x1b[27;1:3u\x1b[13u\x1b[9u\x1b[9;2u\x1b[127u\x1b[127;5u\x1b[13;1:3u",
     {key(27), key(13), key(9), ext(15), key(8), key(8)}},
    {"Ctrl with a key: the control codes",
     "\x1b[108;5u\x1b[99;5:2u\x1b[97;6u\x1b[91;5u\x1b[32;5u\x1b[49;5u",
     {key(12), key(3), key(1), key(27), key('1')}},
    {"Alt with a key types nothing", "\x1b[108;3u\x1b[108;3;108u", {}},
    {"arrows, Home, F1 and Delete with actions",
     "\x1b[A\x1b[1;1:2A\x1b[1;1:3A\x1b[1;5:1D\x1b[1;1:3H\x1b[P\x1b[13~\x1b[3;1:3~\x1b[3;1:2~",
     {ext(72), ext(72), ext(75), ext(59), ext(61), ext(83)}},
    {"keypad keys",
     "\x1b[57399u\x1b[57408u\x1b[57413u\x1b[57414u\x1b[57417u\x1b[57426u\x1b[57427u"
     "\x1b[57400;129;49u",
     {key('0'), key('9'), key('+'), key(13), ext(75), ext(83), key('1')}},
    {"F13 and media keys type nothing", "\x1b[57376u\x1b[57428u\x1b[63743u", {}},
    {"malformed protocol reports are dropped whole",
     "\x1b[57442;1:4u\x1b[57442;1:3:1u\x1b[57442;;;u\x1b[57442:1:2:3u\x1b[1114112u"
     "\x1b[u\x1b[?u\x1b[?1;2u\x1b[>1u\x1b[=1u\x1b[1;1:3:1A\x1b[1:1A\x1b[57442a",
     {}},
    {"a report cut off by a new one",
     "\x1b[57442;1\x1b[57448u\x1b[57442\r",
     {ctrlDown(kRight), key(13)}},
    {"a report cut off at the end", "\x1b[57442;1:", {}},

    // Bracketed paste: the text between the markers as typing it would give.
    {"a paste comes as pasted keys",
     "\x1b[200~ab\x1b[201~c",
     {kPaste, pasted('a'), pasted('b'), key('c')}},
    {"a paste's umlauts, Tab and every form of line end",
     "\x1b[200~ä\r\nx\ny\rz\tß\r\x1b[201~\n",
     {kPaste, pasted(132), pasted(13), pasted('x'), pasted(13), pasted('y'), pasted(13),
      pasted('z'), pasted(9), pasted(225), pasted(13), key(10)}},
    {"a paste's control bytes, foreign and broken characters type nothing",
     std::string("\x1b[200~\x01"
                 "a\x7f\b€☺\xff\xc3\0b\x1b[201~",
                 26),
     {kPaste, pasted('a'), pasted('b')}},
    {"Alt and unknown sequences in a paste type nothing",
     "\x1b[200~\x1b"
     "a\x1b[99~b\x1b[200~c\x1b[201~",
     {kPaste, pasted('b'), kPaste, pasted('c')}},
    {"a key only typing gives ends an unclosed paste",
     "\x1b[200~ab\x1b[Acd\x1b[200~e\x1b[108;;108uf",
     {kPaste, pasted('a'), pasted('b'), ext(72), key('c'), key('d'), kPaste, pasted('e'), key('l'),
      key('f')}},
    {"a lone Esc ends an unclosed paste", "\x1b[200~a\x1b", {kPaste, pasted('a'), key(27)}},
    {"mouse and Ctrl reports in a paste leave it open",
     "\x1b[200~a\x1b[<0;1;1M\x1b[57442ub\x1b[201~",
     {kPaste, pasted('a'), press(0), ctrlDown(kLeft), pasted('b')}},

    // The terminal's strings, whole, up to ST or BEL.
    {"OSC, DCS, APC, PM and SOS strings are swallowed whole",
     "\x1b]11;rgb:0000/0000/0000\x1b\\a\x1b]0;title\x07"
     "b\x1bPq#0;1\x1b\\c\x1b_x\x1b\\\x1b^y\x07\x1bXz\x1b\\d",
     {key('a'), key('b'), key('c'), key('d')}},
    {"an unterminated string types nothing", "\x1b]11;rgb:0000/000", {}},
    {"an ST cut off at the end types no Esc", "\x1b]11;rgb:0000/0000/0000\x1b", {}},
    {"a string cut off by a sequence", "\x1b]11;rgb\x1b[Ax", {ext(72), key('x')}},
    {"a string in a paste leaves the paste open",
     "\x1b[200~a\x1b]52;c;YQ==\x07"
     "b\x1b[201~",
     {kPaste, pasted('a'), pasted('b')}},

    // C1 controls, one byte (or its UTF-8 character) for Esc and the byte 0x40 below it.
    {"C1 strings, raw and in UTF-8, are swallowed whole",
     "\x9d"
     "0;evil\x07"
     "a\x90q#0\x9c"
     "b\xc2\x9d"
     "0;evil\x07"
     "c\xc2\x90q\xc2\x9c"
     "d\x98x\x1b\\e\xc2\x9ey\x9c"
     "f\x9fz\xc2\x9c"
     "g",
     {key('a'), key('b'), key('c'), key('d'), key('e'), key('f'), key('g')}},
    {"C1 ST ends an Esc string too",
     "\x1b]0;t\x9c"
     "a\x1bPq\xc2\x9c"
     "b",
     {key('a'), key('b')}},
    {"a string's UTF-8 text holds no ST",
     "\x9d"
     "0;\xe2\x80\x9cHi\xe2\x80\x9d\x07"
     "a\x1b]0;\xc3\x9c\x07"
     "b",
     {key('a'), key('b')}},
    {"C1 CSI and SS3 are keys as their Esc forms are",
     "\x9b"
     "A\xc2\x9b"
     "B\x8fP\xc2\x8f"
     "D\x9b"
     "3~\x9b?1;2c\x9b"
     "31m",
     {ext(72), ext(80), ext(59), ext(75), ext(83)}},
    {"other C1 controls type nothing",
     "\x84\x85\x8d\x9c\xc2\x85\xc2\x9c"
     "a",
     {key('a')}},
    {"an Esc before a C1 control stands alone",
     "\x1b\x9b"
     "A\x1b\xc2\x9d"
     "0;t\x07",
     {key(27), ext(72), key(27)}},
    {"a C1 control cuts off a sequence",
     "\x1b[2\x9d"
     "0;x\x07"
     "a\x1bO\x9b"
     "B",
     {key('a'), ext(80)}},
    {"a C1 string in a paste leaves the paste open",
     "\x1b[200~a\xc2\x9d"
     "52;c;YQ==\x07"
     "b\x9d"
     "0;t\x9c"
     "c\x1b[201~",
     {kPaste, pasted('a'), pasted('b'), pasted('c')}},
};

// Without this GoogleTest would show a row as a dump of the object's raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.what;
}

class InputDecoderTable : public testing::TestWithParam<Case> {};

// Both checks are EXPECTs, so a failure of the first still lets the second run and shows whether
// the split matters.
TEST_P(InputDecoderTable, DecodesTheWholeAndByteByByte) {
  const Case& c = GetParam();
  EXPECT_EQ(c.events, decodeInput(bytesOf(c.bytes))) << c.what;

  InputDecoder decoder;
  Events events;
  for (uint8_t byte : bytesOf(c.bytes)) decoder.feed({&byte, 1}, events);
  // Nothing but finish tells the decoder that no more bytes come. The row "lone Esc" gets its
  // key(27) here, and a half sequence such as \x1b[1; is dropped.
  decoder.finish(events);
  EXPECT_EQ(c.events, events) << c.what << ", fed byte by byte";
}

// GoogleTest allows only letters, digits and underscores in these names and wants them unique, so
// two rows must not differ in punctuation alone: "Enter, Tab, both backspaces" becomes
// Enter_Tab_both_backspaces.
std::string caseName(const testing::TestParamInfo<Case>& c) {
  std::string name;
  for (const char* ch = c.param.what; *ch != '\0'; ++ch) {
    // The cast matters because isalnum is undefined for negative values, which a plain char may
    // have.
    if (std::isalnum(static_cast<unsigned char>(*ch))) name += *ch;
    if (*ch == ' ') name += '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, InputDecoderTable, testing::ValuesIn(kCases), caseName);

TEST(InputDecoder, APasteWithoutItsEndMarkerEndsWhenToldSo) {
  InputDecoder decoder;
  Events events;
  decoder.feed(bytesOf("\x1b[200~a\r"), events);
  EXPECT_TRUE(decoder.inPaste());
  // An open paste is not held-back input: the \r has already come out as pasted(13), without
  // waiting for a possible \n.
  EXPECT_FALSE(decoder.pending());
  // The \n completes the \r of the feed before, so the decoder must remember that across calls and
  // give no second line end.
  decoder.feed(bytesOf("\nb"), events);
  decoder.endPaste();
  EXPECT_FALSE(decoder.inPaste());
  // After endPaste the same decoder types again: c is a key, and \n is key(10) instead of a pasted
  // 13.
  decoder.feed(bytesOf("c\n"), events);
  EXPECT_EQ((Events{kPaste, pasted('a'), pasted(13), pasted('b'), key('c'), key(10)}), events);
}

TEST(InputDecoder, HoldsTheStartOfASequenceUntilItsRestArrives) {
  InputDecoder decoder;
  Events events;
  decoder.feed(bytesOf("a\x1b"), events);
  // The Esc is missing here because it may be the key or the start of a sequence, and finish is
  // not called to settle it.
  EXPECT_EQ(Events{key('a')}, events);
  EXPECT_TRUE(decoder.pending());

  decoder.feed(bytesOf("["), events);
  // B completes the arrow sequence, and \xc3 at once opens a two-byte UTF-8 character, so the
  // decoder is pending again for another reason.
  decoder.feed(bytesOf("B\xc3"), events);
  // The extra parentheses keep the macro from taking the commas inside the braces as argument
  // separators.
  EXPECT_EQ((Events{key('a'), ext(80)}), events);
  EXPECT_TRUE(decoder.pending());

  // \xc3\xbc is ü, CP437 byte 129.
  decoder.feed(bytesOf("\xbc"), events);
  EXPECT_EQ((Events{key('a'), ext(80), key(129)}), events);
  EXPECT_FALSE(decoder.pending());
}

}  // namespace
}  // namespace tastenmeister
