/*
 * Plays key scripts against a simulated form and compares what they leave behind: the tones heard,
 * the marker's row, the cells on the screen and the value stored in the form. Most scripts run
 * through one table runner that gives each case a fresh rig, since the form remembers an earlier
 * rejection across fields. Other tests drive the rig directly, where they must change a value
 * first, draw again or go on with more keys. The last two cover the number parser and the limit
 * check without a form.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "form/number_check.h"
#include "form_test_rig.h"

namespace tastenmeister {
namespace {

// Sounds when an empty entry takes its first character, so a refused letter makes none, and it
// sounds again once Backspace has removed everything and a new entry starts.
constexpr HeardTone firstChar(int row) {
  return {1000, 100, row};
}
// The row is where the marker stands as the tone sounds, not the field that was stored. From row
// 2, Enter gives commit(3), as the move comes first, and Right gives commit(2). Up from row 3
// gives commit(3), as it moves only afterwards.
constexpr HeardTone commit(int row) {
  return {2000, 100, row};
}
// The row is the one where the key was refused, also when a second rejection then restores the
// default and moves the marker on.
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
  // Differs from the cells while an entry is pending: after "0" and a refused Enter the screen
  // shows "0" but the stored value is empty.
  std::string value;
};

void runEntryCases(const std::vector<EntryCase>& cases) {
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.name);
    FormRig rig;
    // No result means the script ran out while the form was still open, with neither a command nor
    // an exit.
    EXPECT_EQ(std::nullopt, rig.run(c.keys));
    EXPECT_EQ(c.tones, rig.heard());
    EXPECT_EQ(c.markerRow, rig.markerRow());
    EXPECT_EQ(c.markerRow, rig.form.currentRow);
    // Reads only as many cells as the case lists, so trailing spaces in the expected text matter:
    // "1  " proves that the removed digit's cell was blanked.
    EXPECT_EQ(c.cells, rig.valueCells(c.fieldRow, static_cast<int>(c.cells.size())));
    EXPECT_EQ(c.value, rig.form.row(c.fieldRow).value);
  }
}

TEST(FormEntry, NumberFieldEntriesAndCommits) {
  const std::string speed = kDown;  // row 2: 1 to 100, three characters, default 35
  runEntryCases({
      {"a first rejection stays pending", speed + "0\r", {firstChar(2), error(2)}, 2, 2, "0  ", ""},
      {"the next rejection restores the default and moves without a commit tone",
       speed + "0\r\r",
       {firstChar(2), error(2), error(2)},
       3,
       2,
       "35 ",
       "35"},
      {"an entry within the limits is stored; the commit tone follows the move",
       speed + "100\r",
       {firstChar(2), commit(3)},
       3,
       2,
       "100",
       "100"},
      {"a fourth digit is ignored",
       speed + "1000\r",
       {firstChar(2), commit(3)},
       3,
       2,
       "100 ",
       "100"},
      {"leading zeros are kept", speed + "007\r", {firstChar(2), commit(3)}, 3, 2, "007", "007"},
      {"a letter blanks the field and is refused", speed + "x" + kDown, {}, 3, 2, "    ", ""},
      {"Backspace blanks the removed cell", speed + "12\b", {firstChar(2)}, 2, 2, "1  ", ""},
      {"Backspace down to nothing, then once more",
       speed + "12\b\b\b",
       {firstChar(2)},
       2,
       2,
       "   ",
       ""},
      {"after Backspace to nothing a new entry starts",
       speed + "12\b\b\b5\r",
       {firstChar(2), firstChar(2), commit(3)},
       3,
       2,
       "5  ",
       "5"},
      {"Up commits a valid entry before it moves",
       repeat(kDown, 2) + "5" + kUp,
       {firstChar(3), commit(3)},
       2,
       3,
       "5  ",
       "5"},
      {"Up with an invalid entry stays",
       speed + "0" + kUp,
       {firstChar(2), error(2)},
       2,
       2,
       "0  ",
       ""},
      {"a restore by Up moves up",
       speed + "0" + kUp + kUp,
       {firstChar(2), error(2), error(2)},
       1,
       2,
       "35 ",
       "35"},
      {"Right commits and stays",
       speed + "50" + kRight,
       {firstChar(2), commit(2)},
       2,
       2,
       "50 ",
       "50"},
      {"a restore pads the default to the field's length",
       repeat(kDown, 4) + "9999\r\r",
       {firstChar(5), error(5), error(5)},
       6,
       5,
       "30   ",
       "30"},
  });
}

// Esc is an ordinary character here and does not leave the form, whether it comes inside an entry
// or ends the script. Of 41 letters the last is dropped and cell 41 stays blank.
TEST(FormEntry, TextFieldTakesEveryKey) {
  runEntryCases({
      {"letters, an umlaut, Tab and Esc",
       "a\x84\t\x1b\r",
       {firstChar(1), commit(2)},
       2,
       1,
       "a\x84\t\x1b ",
       "a\x84\t\x1b"},
      {"Esc with a pending entry is typed", "abc\x1b", {firstChar(1)}, 1, 1, "abc\x1b ", ""},
      {"Backspace down to nothing and away leaves it empty",
       "ab\b\b" + kDown,
       {firstChar(1)},
       2,
       1,
       "    ",
       ""},
      {"at most maxLength characters",
       std::string(41, 'z') + "\r",
       {firstChar(1), commit(2)},
       2,
       1,
       std::string(40, 'z') + " ",
       std::string(40, 'z')},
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
    // An old value that must vanish with the first key, even a refused one.
    rig.form.row(c.row).value = "never shown";
    drawForm(rig.platform, rig.form);
    rig.platform.gotoXY(32, 6 + c.row);
    // Painted after the drawing, which would cover the marks with the row's value. They run one
    // cell past the field, so the surviving "#" shows that blanking stops at maxLength: three
    // blanks, then "#", for the speed.
    rig.platform.write(std::string(c.cells.size(), '#'));
    EXPECT_EQ(std::nullopt, rig.runKeys(c.keys));
    EXPECT_EQ(c.cells, rig.valueCells(c.row, static_cast<int>(c.cells.size())));
    EXPECT_EQ("", rig.form.row(c.row).value);
  }
}

TEST(FormEntry, RejectionsAreCountedOverTheWholeRun) {
  FormRig rig;
  // A rejection on the speed, corrected and committed; then one on the dot
  // restores its default at once; the restore starts the count again, so a
  // rejection on the dash is tolerated.
  EXPECT_EQ(std::nullopt, rig.run(kDown + "0\r\b5\r" + "0\r" + "0\r"));
  // The commit on row 2 does not clear the count, so the first bad Enter on row 3 is already the
  // second rejection and moves the marker to row 4.
  EXPECT_EQ((std::vector<HeardTone>{firstChar(2), error(2), firstChar(2), commit(3), firstChar(3),
                                    error(3), firstChar(4), error(4)}),
            rig.heard());
  EXPECT_EQ("5", rig.form.row(2).value);
  EXPECT_EQ("35", rig.form.row(3).value);
  EXPECT_EQ("35 ", rig.valueCells(3, 3));
  // Still the pending "0", not a default, which shows that the last rejection was counted as a
  // first one.
  EXPECT_EQ("0  ", rig.valueCells(4, 3));
  EXPECT_EQ(4, rig.markerRow());
}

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
    // One error tone on the command's own row, however many fields fail; the marker does not go to
    // the failing field.
    EXPECT_EQ((std::vector<HeardTone>{error(11)}), rig.heard());
    EXPECT_EQ(11, rig.form.currentRow);
    // Goes on with the same form: the refused command leaves it usable, and Esc on a command row
    // exits.
    EXPECT_EQ(FormResult::kExit, rig.runKeys("\x1b"));
  }

  FormRig fromFile;
  // Fails because the number parser accepts no trailing space, though 900 alone reads as a number.
  // The refusal leaves the text as it was.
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
  drawForm(rig.platform, rig.form);
  // Drawing writes the default into the form's value as well as onto the screen; until then the
  // command has run with the field empty.
  EXPECT_EQ("C:\\", rig.form.row(1).value);
  EXPECT_EQ("C:\\", rig.valueCells(1, 3));
}

// Leading spaces and a sign are accepted, but a leading tab, trailing space or dot without digits
// on both sides is not. Too large an exponent gives infinity and too small a one gives 0, rather
// than no number.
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

// Compares the number, not its spelling: "1.5e1" is 15 and passes, "1e999" is infinite and exceeds
// 100. Text that is no number, such as "" or "50 ", fails too.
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
