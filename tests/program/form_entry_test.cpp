/*
 * Plays key scripts against a simulated form and checks what typing into its fields leaves on the
 * screen, in the form's rows and in the list of tones. The two large entry tests hand tables to
 * one runner that builds a new rig for each case, so no case inherits a pending entry or a
 * rejection count. The later form tests drive a rig themselves, and the last two call the number
 * parser and the limit check without a form.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "program/form/number_check.h"
#include "sim/form_rig.h"

namespace tastenmeister {
namespace {

// The row in these three is where the marker stands while the tone sounds, so it also tells
// whether a tone comes before or after a move.
constexpr HeardTone firstChar(int row) {
  return {1000, 100, row};
}
// Enter moves first and sounds this on the new row, so an entry on row 2 gives commit(3); Up and
// Down sound it on the old row.
constexpr HeardTone commit(int row) {
  return {2000, 100, row};
}
constexpr HeardTone error(int row) {
  return {300, 300, row};
}

// One key script on the main form and what it leaves behind: the tones with
// the marker's row at each, the marker, and one field's cells and value.
struct EntryCase {
  const char* name;
  std::string keys;
  std::vector<HeardTone> tones;
  int markerRow;
  int fieldRow;
  std::string cells;  // from the value column on, CP437
  // What the form has stored: the first key clears it, and it stays empty until a commit or a
  // restored default fills it.
  std::string value;
};

void runEntryCases(const std::vector<EntryCase>& cases) {
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.name);
    FormRig rig;
    // An empty result means the keys ran out while the form was still waiting; Esc or a command
    // would have returned a FormResult.
    EXPECT_EQ(std::nullopt, rig.run(c.keys));
    EXPECT_EQ(c.tones, rig.heard());
    EXPECT_EQ(c.markerRow, rig.markerRow());
    EXPECT_EQ(c.markerRow, rig.form.currentRow);
    // Compared over the expected text's own length, so trailing spaces count: "100 " also checks
    // the cell after a three-character field.
    EXPECT_EQ(c.cells, rig.valueCells(c.fieldRow, static_cast<int>(c.cells.size())));
    EXPECT_EQ(c.value, rig.form.row(c.fieldRow).value);
  }
}

// The first rejected entry stays in the field for correction; the second puts the default back and
// moves in the direction of the key. In "0\r\r" the 0 is below the minimum of 1, so the first
// Enter only sounds the error, and the second writes 35 and goes to row 3.
TEST(FormEntry, NumberFieldEntriesAndCommits) {
  const std::string speed = kDown;  // row 2: 1 to 100, three characters, default 35
  // The first-character tone sounds when a digit starts an empty entry, so "12\b\b\b5\r" has two:
  // one for the 1 and one for the 5. A refused letter sounds nothing and leaves no entry, so Down
  // passes it unchecked.
  runEntryCases({
      {.name = "a first rejection stays pending",
       .keys = speed + "0\r",
       .tones = {firstChar(2), error(2)},
       .markerRow = 2,
       .fieldRow = 2,
       .cells = "0  ",
       .value = ""},
      {.name = "the next rejection restores the default and moves without a commit tone",
       .keys = speed + "0\r\r",
       .tones = {firstChar(2), error(2), error(2)},
       .markerRow = 3,
       .fieldRow = 2,
       .cells = "35 ",
       .value = "35"},
      {.name = "an entry within the limits is stored; the commit tone follows the move",
       .keys = speed + "100\r",
       .tones = {firstChar(2), commit(3)},
       .markerRow = 3,
       .fieldRow = 2,
       .cells = "100",
       .value = "100"},
      {.name = "a fourth digit is ignored",
       .keys = speed + "1000\r",
       .tones = {firstChar(2), commit(3)},
       .markerRow = 3,
       .fieldRow = 2,
       .cells = "100 ",
       .value = "100"},
      {.name = "leading zeros are kept",
       .keys = speed + "007\r",
       .tones = {firstChar(2), commit(3)},
       .markerRow = 3,
       .fieldRow = 2,
       .cells = "007",
       .value = "007"},
      {.name = "a letter blanks the field and is refused",
       .keys = speed + "x" + kDown,
       .tones = {},
       .markerRow = 3,
       .fieldRow = 2,
       .cells = "    ",
       .value = ""},
      {.name = "Backspace blanks the removed cell",
       .keys = speed + "12\b",
       .tones = {firstChar(2)},
       .markerRow = 2,
       .fieldRow = 2,
       .cells = "1  ",
       .value = ""},
      {.name = "Backspace down to nothing, then once more",
       .keys = speed + "12\b\b\b",
       .tones = {firstChar(2)},
       .markerRow = 2,
       .fieldRow = 2,
       .cells = "   ",
       .value = ""},
      {.name = "after Backspace to nothing a new entry starts",
       .keys = speed + "12\b\b\b5\r",
       .tones = {firstChar(2), firstChar(2), commit(3)},
       .markerRow = 3,
       .fieldRow = 2,
       .cells = "5  ",
       .value = "5"},
      {.name = "Up commits a valid entry before it moves",
       .keys = repeat(kDown, 2) + "5" + kUp,
       .tones = {firstChar(3), commit(3)},
       .markerRow = 2,
       .fieldRow = 3,
       .cells = "5  ",
       .value = "5"},
      {.name = "Up with an invalid entry stays",
       .keys = speed + "0" + kUp,
       .tones = {firstChar(2), error(2)},
       .markerRow = 2,
       .fieldRow = 2,
       .cells = "0  ",
       .value = ""},
      {.name = "a restore by Up moves up",
       .keys = speed + "0" + kUp + kUp,
       .tones = {firstChar(2), error(2), error(2)},
       .markerRow = 1,
       .fieldRow = 2,
       .cells = "35 ",
       .value = "35"},
      {.name = "Right commits and stays",
       .keys = speed + "50" + kRight,
       .tones = {firstChar(2), commit(2)},
       .markerRow = 2,
       .fieldRow = 2,
       .cells = "50 ",
       .value = "50"},
      {.name = "a restore pads the default to the field's length",
       .keys = repeat(kDown, 4) + "9999\r\r",
       .tones = {firstChar(5), error(5), error(5)},
       .markerRow = 6,
       .fieldRow = 5,
       .cells = "30   ",
       .value = "30"},
  });
}

// Esc and Tab are characters only while an entry is pending, which is why those scripts type a
// letter first. The 41st z is dropped at the limit of 40.
TEST(FormEntry, TextFieldTakesEveryKey) {
  runEntryCases({
      {.name = "letters, an umlaut, Tab and Esc",
       .keys = "a\x84\t\x1b\r",
       .tones = {firstChar(1), commit(2)},
       .markerRow = 2,
       .fieldRow = 1,
       .cells = "a\x84\t\x1b ",
       .value = "a\x84\t\x1b"},
      {.name = "Esc with a pending entry is typed",
       .keys = "abc\x1b",
       .tones = {firstChar(1)},
       .markerRow = 1,
       .fieldRow = 1,
       .cells = "abc\x1b ",
       .value = ""},
      {.name = "Backspace down to nothing and away leaves it empty",
       .keys = "ab\b\b" + kDown,
       .tones = {firstChar(1)},
       .markerRow = 2,
       .fieldRow = 1,
       .cells = "    ",
       .value = ""},
      {.name = "at most maxLength characters",
       .keys = std::string(41, 'z') + "\r",
       .tones = {firstChar(1), commit(2)},
       .markerRow = 2,
       .fieldRow = 1,
       .cells = std::string(40, 'z') + " ",
       .value = std::string(40, 'z')},
  });
}

TEST(FormEntry, ANewEntryBlanksMaxLengthCellsEvenForARefusedKey) {
  struct Case {
    const char* name;
    std::string keys;
    int row;
    std::string cells;  // the field's maxLength cells and the one after them
  };
  const Case cases[] = {
      {"text field", "x", 1, "x" + std::string(39, ' ') + "#"},
      {"number field, refused letter", kDown + "x", 2, "   #"},
      {"command field, any key", repeat(kDown, 10) + "x", 11, " #"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FormRig rig;
    rig.form.row(c.row).value = "never shown";
    drawForm(rig.platform, rig.form);
    rig.platform.gotoXY(32, 6 + c.row);
    // Covers the drawn value with one # more than the field has cells; the last # must survive,
    // which marks where the blanking stops.
    rig.platform.write(std::string(c.cells.size(), '#'));
    EXPECT_EQ(std::nullopt, rig.runKeys(c.keys));
    EXPECT_EQ(c.cells, rig.valueCells(c.row, static_cast<int>(c.cells.size())));
    EXPECT_EQ("", rig.form.row(c.row).value);
  }
}

// A good commit does not reset the count: the 0 on row 2 is the first rejection, 5 is committed,
// and the 0 on row 3 is already the second.
TEST(FormEntry, RejectionsAreCountedOverTheWholeRun) {
  FormRig rig;
  // A rejection on the speed, corrected and committed; then one on the dot
  // restores its default at once; the restore starts the count again, so a
  // rejection on the dash is tolerated.
  EXPECT_EQ(std::nullopt, rig.run(kDown + "0\r\b5\r" + "0\r" + "0\r"));
  EXPECT_EQ((std::vector<HeardTone>{firstChar(2), error(2), firstChar(2), commit(3), firstChar(3),
                                    error(3), firstChar(4), error(4)}),
            rig.heard());
  EXPECT_EQ("5", rig.form.row(2).value);
  EXPECT_EQ("35", rig.form.row(3).value);
  EXPECT_EQ("35 ", rig.valueCells(3, 3));
  EXPECT_EQ("0  ", rig.valueCells(4, 3));
  EXPECT_EQ(4, rig.markerRow());
}

// Enter on a command row checks the number fields, also ones the marker has left. Down does not
// stop at a field that a letter emptied, so the failure shows only here, with a single error tone
// even for two fields.
TEST(FormEntry, ACommandIsRefusedWhileANumberFieldFails) {
  const std::string toTyping = repeat(kDown, 10);  // row 11, "Eigene Zeichen"
  struct Case {
    const char* name;
    std::string keys;  // ending on the typing row
  };
  const Case cases[] = {
      {"one field emptied by a letter", kDown + "x" + repeat(kDown, 9)},
      {"two fields emptied", kDown + "x" + kDown + "x" + repeat(kDown, 8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FormRig rig;
    EXPECT_EQ(std::nullopt, rig.run(c.keys + "\r"));
    EXPECT_EQ((std::vector<HeardTone>{error(11)}), rig.heard());
    EXPECT_EQ(11, rig.form.currentRow);
    EXPECT_EQ(FormResult::kExit, rig.runKeys("\x1b"));
  }

  FormRig fromFile;
  // 900 alone is this row's default; only the trailing space makes it fail, and the refusal leaves
  // the text unchanged.
  fromFile.form.row(10).value = "900 ";  // a trailing space is left over
  EXPECT_EQ(std::nullopt, fromFile.run(toTyping + "\r"));
  EXPECT_EQ((std::vector<HeardTone>{error(11)}), fromFile.heard());
  EXPECT_EQ("900 ", fromFile.form.row(10).value);
}

TEST(FormEntry, AnEmptyTextFieldDoesNotStopACommandAndTakesItsDefaultWhenDrawn) {
  FormRig rig;
  EXPECT_EQ(FormResult::kCommand, rig.run("a\b" + repeat(kDown, 10) + "\r"));
  EXPECT_EQ((std::vector<HeardTone>{firstChar(1)}), rig.heard());
  EXPECT_EQ("", rig.form.row(1).value);
  // Drawing changes the form as well: an empty value is replaced by the default, in the row and on
  // the screen.
  drawForm(rig.platform, rig.form);
  EXPECT_EQ("C:\\", rig.form.row(1).value);
  EXPECT_EQ("C:\\", rig.valueCells(1, 3));
}

// Leading spaces, one sign, a point with digits on both sides and a whole exponent are accepted;
// anything left over, even one trailing space, makes the text no number. An exponent out of range
// still counts: too large reads as HUGE_VAL, too small as 0.
TEST(NumberCheck, ReadsTheWholeTextAsADecimalNumber) {
  struct Case {
    const char* text;
    std::optional<double> number;
  };
  const Case cases[] = {
      {"35", 35},
      {"007", 7},
      {"  42", 42},
      {"+5", 5},
      {"-5", -5},
      {"35.5", 35.5},
      {"1e2", 100},
      {"2.5E-1", 0.25},
      {"1e+3", 1000},
      {"1e999", HUGE_VAL},
      {"1e-999", 0},
      {"", std::nullopt},
      {" ", std::nullopt},
      {"35 ", std::nullopt},
      {"3 5", std::nullopt},
      {"abc", std::nullopt},
      {"5x", std::nullopt},
      {"+", std::nullopt},
      {".5", std::nullopt},
      {"5.", std::nullopt},
      {"1e", std::nullopt},
      {"1e2.5", std::nullopt},
      {"--5", std::nullopt},
      {"\t5", std::nullopt},
      {"0x10", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {"1,5", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.number, readDecimalNumber(c.text));
  }
}

// Values are compared, not spellings: 1e2 is 100 and passes, 0.5 is not rounded up to 1, and 1e999
// becomes HUGE_VAL, above 100. Text that is no number fails too.
TEST(NumberCheck, ComparesWithTheLimitsInclusive) {
  struct Case {
    const char* text;
    bool passes;
  };
  const Case cases[] = {{"1", true},    {"100", true},    {"0", false},  {"101", false},
                        {"0.5", false}, {"100.0", true},  {"1e2", true}, {"1.5e1", true},
                        {"-1", false},  {"1e999", false}, {"", false},   {"50 ", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.passes, numberWithinLimits(c.text, 1, 100));
  }
}

}  // namespace
}  // namespace tastenmeister
