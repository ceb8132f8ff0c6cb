/*
 * Checks how the form is drawn, how the arrows move the marker and change the two help lines, and
 * what ends a run. Key scripts are played on a rig, and the form's row is compared with the marker
 * found on the simulated screen. A run gives no result when the keys run out, kExit for Esc and
 * kCommand for Enter on a command row.
 */
#include <gtest/gtest.h>

#include "sim/form_rig.h"

namespace tastenmeister {
namespace {

const char* const kHelpRow1[] = {
    "Den Pfad und Namen einer Textdatei eingeben, um sie mit \"Datei morsen\"",
    "zu morsen. Ungültige Zeichen werden übersprungen."};
const char* const kHelpRow15[] = {
    "Das ist die ultimative Morseprüfung, die mit der eingestellten Geschwin-",
    "digkeit einen Prüftext morst, den man schnell in Buchstaben übersetzen muss."};

// centredRow gives the bytes of a whole screen row, so the blanks on either side are compared
// along with the text.
void expectHelp(const FormRig& rig, const char* const (&help)[2]) {
  EXPECT_EQ(centredRow(help[0]), rig.screen().rowBytes(23));
  EXPECT_EQ(centredRow(help[1]), rig.screen().rowBytes(24));
}

TEST(DrawForm, WritesLabelsValuesAndTheMarker) {
  struct Expected {
    int row;
    const char* label;
    int labelColour;
    const char* value;
  };
  const Expected rows[] = {
      {1, "Datei:", 11, "C:\\"},
      {2, "Geschwindigkeit:", 11, "35"},
      {5, "Morsezeichenabstand:", 13, "30"},
      {10, "Piepstonhöhe:", 13, "900"},
      {11, "Eigene Zeichen", 12, ""},
      {15, "Prüfung", 15, ""},
  };
  FormRig rig;
  drawForm(rig.platform, rig.form);
  for (const Expected& e : rows) {
    SCOPED_TRACE(e.label);
    int screenRow = 6 + e.row;
    std::string label = utf8ToCp437(e.label);
    std::string value = e.value;
    // The string counts from 0 and the screen from 1: offset 9 is column 10, where the label
    // begins.
    EXPECT_EQ(label, rig.screen().rowBytes(screenRow).substr(9, label.size()));
    EXPECT_EQ(e.labelColour, rig.screen().at(10, screenRow).foreground);
    EXPECT_EQ(value + std::string(8 - value.size(), ' '), rig.valueCells(e.row, 8));
    if (!value.empty()) {
      EXPECT_EQ(14, rig.screen().at(32, screenRow).foreground);
    }
    // Drawing also stores the default in the row, so the value must match although nothing was
    // typed.
    EXPECT_EQ(value, rig.form.row(e.row).value);
  }
  EXPECT_EQ(1, rig.markerRow());
  EXPECT_EQ(10, rig.screen().at(8, 7).foreground);
}

TEST(DrawForm, KeepsAValueThatIsNotEmpty) {
  FormRig rig;
  rig.form.row(4).value = "77";
  drawForm(rig.platform, rig.form);
  EXPECT_EQ("77  ", rig.valueCells(4, 4));
  EXPECT_EQ("77", rig.form.row(4).value);
  EXPECT_EQ("150", rig.form.row(4).defaultText);
}

// The fifteen rows form a ring: from row 1, fourteen Downs reach row 15 and the fifteenth wraps to
// 1. Moving without an entry makes no sound.
TEST(FormNavigation, ArrowsMoveTheOneMarkerWithWrapAround) {
  struct Case {
    const char* name;
    std::string keys;
    int row;
  };
  const Case cases[] = {
      {"down", kDown, 2},
      {"up from the first row wraps to the last", kUp, 15},
      {"down from the last row wraps to the first", repeat(kDown, 15), 1},
      {"up twice", kUp + kUp, 14},
      {"down, down, up", kDown + kDown + kUp, 2},
      {"down along the rows", repeat(kDown, 11), 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FormRig rig;
    EXPECT_EQ(std::nullopt, rig.run(c.keys));
    EXPECT_EQ(c.row, rig.form.currentRow);
    EXPECT_EQ(c.row, rig.markerRow());  // also: every other marker cell blank
    EXPECT_TRUE(rig.platform.tones().empty());
  }
}

TEST(FormNavigation, ShowsTheHelpLinesOfTheCurrentRow) {
  FormRig rig;
  rig.run("");
  expectHelp(rig, kHelpRow1);
  // The line is 70 characters long, so centring starts it 35 to the left of column 41, at column
  // 6.
  EXPECT_EQ(11, rig.screen().at(41 - 35, 23).foreground);
  rig.runKeys(kUp);
  expectHelp(rig, kHelpRow15);
}

TEST(FormNavigation, EnterOnTheLastRowWrapsAndSoundsTheCommitToneAfterTheMove) {
  // The parameter rows alone, so that the last row is no command row.
  FormRig rig;
  rig.form.settings.rowCount = 10;
  std::vector<std::string> helpAtTone;
  rig.platform.onToneOn = [&](int) {
    // This hook also has to note the marker row, which heard() reports with the tone.
    rig.markerRowsAtTones.push_back(rig.markerRow());
    helpAtTone.push_back(rig.screen().rowBytes(24));
  };
  EXPECT_EQ(std::nullopt, rig.run(kUp + "\r"));
  EXPECT_EQ(1, rig.form.currentRow);
  // Enter sounds the commit tone although nothing was typed, and row 1 shows that it comes after
  // the move from row 10.
  EXPECT_EQ((std::vector<HeardTone>{{2000, 100, 1}}), rig.heard());
  // The help lines change only after the tone.
  EXPECT_EQ(std::vector<std::string>{centredRow(
                "Hier kann man die Tonhöhe des Morsetons in Hertz einstellen.")},
            helpAtTone);
  expectHelp(rig, kHelpRow1);
}

TEST(FormNavigation, LeftAndRightOnlyRedrawTheHelpLines) {
  const std::string help[] = {
      centredRow("Dieser Wert regelt die allgemeine Wiedergabegeschwindigkeit, bei 50"),
      centredRow("entsprechen die folgenden Zeitangaben echten Hundertstelsekunden.")};
  for (const std::string& arrow : {kLeft, kRight}) {
    FormRig rig;
    drawForm(rig.platform, rig.form);
    rig.platform.gotoXY(1, 23);
    rig.platform.write(std::string(160, 'x'));
    EXPECT_EQ(std::nullopt, rig.runKeys(kDown + arrow));
    EXPECT_EQ(2, rig.markerRow());
    EXPECT_EQ("35 ", rig.valueCells(2, 3));
    EXPECT_EQ("35", rig.form.row(2).value);
    EXPECT_TRUE(rig.platform.tones().empty());
    for (int line = 0; line < 2; ++line) {
      // Only columns 3 to 78 are rewritten; the two x at either end of the 80 columns stay.
      EXPECT_EQ("xx" + help[line].substr(2, 76) + "xx", rig.screen().rowBytes(23 + line));
    }
  }
}

TEST(FormNavigation, LettersWithTheArrowCodesAreOrdinaryCharacters) {
  FormRig rig;
  // Down moves; the plain P after it is a letter that the number field refuses.
  EXPECT_EQ(std::nullopt, rig.run(kDown + "P"));
  EXPECT_EQ(2, rig.markerRow());

  // Into the text field: H, P, K and M as typed, F1 as ';' and Delete as 'S'.
  FormRig text;
  // An extended key is a zero byte and a scan code, so the s suffix is needed: a plain literal
  // would end at the zero. H, P, K and M are arrows only after a zero; F1 and Delete type their
  // scan code as a character.
  EXPECT_EQ(std::nullopt, text.run("HP"s + "\0;"s + "\0S"s + "KM"));
  EXPECT_EQ(1, text.markerRow());
  EXPECT_EQ("HP;SKM  ", text.valueCells(1, 8));
}

// A refused letter leaves nothing pending, so Esc still ends the form, while a 0 refused by Enter
// stays pending and Esc does not end it.
TEST(FormNavigation, EscEndsTheFormOnlyWithoutAPendingEntry) {
  struct Case {
    const char* name;
    std::string keys;
    std::optional<FormResult> result;
  };
  const Case cases[] = {
      {"on the first row", "\x1b", FormResult::kExit},
      {"on a command row", repeat(kDown, 12) + "\x1b", FormResult::kExit},
      {"after a refused letter left a number field empty", kDown + "x" + kDown + "\x1b",
       FormResult::kExit},
      {"with a pending text entry", "a\x1b", std::nullopt},
      {"with a refused number pending", kDown + "0\r\x1b", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FormRig rig;
    EXPECT_EQ(c.result, rig.run(c.keys));
  }
}

TEST(FormNavigation, EnterOnACommandRowReturnsTheCommandWithItsRow) {
  for (int row = 11; row <= 15; ++row) {
    SCOPED_TRACE(row);
    FormRig rig;
    EXPECT_EQ(FormResult::kCommand, rig.run(repeat(kDown, row - 1) + "\r"));
    EXPECT_EQ(row, rig.form.currentRow);
    EXPECT_EQ(1, rig.form.currentColumn);
    EXPECT_TRUE(rig.platform.tones().empty());
  }
}

TEST(FormNavigation, EveryRunStartsOnTheFirstRow) {
  FormRig rig;
  ASSERT_EQ(FormResult::kCommand, rig.run(repeat(kUp, 2) + "\r"));
  rig.platform.clearScreen();
  EXPECT_EQ(std::nullopt, rig.run(kDown));
  // The first run ended on row 14; had the second gone on from there, Down would lead to 15.
  EXPECT_EQ(2, rig.form.currentRow);
  EXPECT_EQ(2, rig.markerRow());
}

// Down arrives as two bytes but clicks once. Its commit tone carries row 1 because Down, unlike
// Enter, commits before it moves.
TEST(FormNavigation, AClickToneSoundsForEveryKeyButThePrefix) {
  FormRig rig;
  rig.form.settings.clickTone = 500;
  EXPECT_EQ(std::nullopt, rig.run("a" + kDown));
  EXPECT_EQ((std::vector<HeardTone>{{500, 50, 1}, {1000, 100, 1}, {500, 50, 1}, {2000, 100, 1}}),
            rig.heard());
  EXPECT_EQ(2, rig.markerRow());
}

}  // namespace
}  // namespace tastenmeister
