/*
 * Builds the main form from a constant table of rows. Each row's texts are converted to CP437 and
 * copied with its type, colour and limits into a FormTable, whose settings receive the layout,
 * colours, tones and exit key. A row is known elsewhere only by its number, so the order of the
 * table decides which setting or mode a row stands for.
 */
#include "shell/form_setup.h"

#include "platform/cp437.h"
#include "platform/key_codes.h"

namespace tastenmeister {

namespace {

// Only the 'g' rows carry a real range; the 't' and 'k' rows leave both limits at 0.
struct RowDefinition {
  const char* label;
  char fieldType;
  // In the 'g' rows this is the digit count of the maximum: 3 for 100, 5 for 30000. Raising a
  // maximum may need a longer field.
  uint8_t maxLength;
  uint8_t labelColour;
  const char* defaultText;
  double minimum;
  double maximum;
  const char* help1;
  const char* help2;
};

// Texts are written in UTF-8 here and stored as CP437.
const RowDefinition kRows[] = {
    {"Datei:", 't', 40, 11, "C:\\", 0, 0,
     "Den Pfad und Namen einer Textdatei eingeben, um sie mit \"Datei morsen\"",
     "zu morsen. Ungültige Zeichen werden übersprungen."},
    {"Geschwindigkeit:", 'g', 3, 11, "35", 1, 100,
     "Dieser Wert regelt die allgemeine Wiedergabegeschwindigkeit, bei 50",
     "entsprechen die folgenden Zeitangaben echten Hundertstelsekunden."},
    {"Punktdauer:", 'g', 3, 13, "35", 1, 500, "",
     "Dieser Wert stellt die Piepsdauer eines Morsepunktes \".\" ein."},
    {"Strichdauer:", 'g', 3, 13, "150", 1, 800, "",
     "Dieser Wert stellt die Piepsdauer eines Morsestrichs \"-\" ein."},
    {"Morsezeichenabstand:", 'g', 4, 13, "30", 1, 2000, "",
     "Dieser Wert stellt die Wartezeit zwischen einzelnen \".\" und \"-\" ein."},
    {"Buchstabenabstand:", 'g', 4, 13, "150", 1, 5000, "",
     "Dieser Wert stellt die Wartezeit zwischen den Buchstaben im Text ein."},
    {"Wortabstand:", 'g', 4, 13, "250", 1, 8000, "",
     "Dieser Wert stellt die Wartezeit zwischen den Worten im Text ein."},
    {"Satzzeichendauer:", 'g', 4, 13, "350", 1, 8000, "",
     "Dieser Wert stellt die Wartezeit nach einem Satzzeichen wie \",\" ein."},
    {"Satzwechseldauer:", 'g', 4, 13, "450", 1, 8000, "",
     "Dieser Wert stellt die Wartezeit nach einzelnen Sätzen im Text ein."},
    {"Piepstonhöhe:", 'g', 5, 13, "900", 30, 30000, "",
     "Hier kann man die Tonhöhe des Morsetons in Hertz einstellen."},
    {"Eigene Zeichen", 'k', 1, 12, "", 0, 0,
     "Bei Aufruf dieser Funktion kann man Buchstaben tippen, die der Computer",
     "dann im Morsecode piepst."},
    {"Empfangen", 'k', 1, 14, "", 0, 0,
     "Hier kann man Morsezeichen in Form von \".--\", etc. eingeben und mit LEER",
     "abschließen, worauf am Bildschirm der entsprechende Buchstabe erscheint."},
    {"Datei morsen", 'k', 1, 10, "", 0, 0,
     "Mit dieser Funktion wird die ganz oben angegebene Datei Zeichen für Zeichen",
     "gemorst. Mit den Pfeiltasten kann man Worte und Sätze überspringen."},
    {"Echtzeitmorsen", 'k', 1, 9, "", 0, 0, "",
     "Mit den Joystickbuttons morst man und der Computer erkennt das Gemorste!"},
    {"Prüfung", 'k', 1, 15, "", 0, 0,
     "Das ist die ultimative Morseprüfung, die mit der eingestellten Geschwin-",
     "digkeit einen Prüftext morst, den man schnell in Buchstaben übersetzen muss."},
};

}  // namespace

// Has to run before loadSettings, which writes these default texts to a missing settings file and
// then replaces those of the first ten rows with the file's lines.
FormTable makeMainForm() {
  FormTable form;
  FormSettings& s = form.settings;
  // Must equal the number of entries in kRows; neither is derived from the other, so a new row
  // means changing both.
  s.rowCount = 15;
  s.columnCount = 1;
  s.originX = 10;
  // With a step of 1, row n stands on screen row n + 6: row 1 on 7, row 14 on 20. The explanations
  // of the main screen use these screen rows as fixed numbers.
  s.originY = 7;
  s.rowStep = 1;
  s.columnStep = 1;
  s.valueOffset = 22;
  s.valueColour = 14;
  s.helpColour = 11;
  // Form rows count from 1, so kRows[0] becomes row 1.
  int row = 1;
  for (const RowDefinition& definition : kRows) {
    FormField& field = form.row(row++);
    // CP437 takes one byte per character, so byte count and screen width agree: "Piepstonhöhe:"
    // has 13 bytes here, 14 in UTF-8.
    field.label = utf8ToCp437(definition.label);
    field.fieldType = definition.fieldType;
    field.maxLength = definition.maxLength;
    field.labelColour = definition.labelColour;
    field.defaultText = utf8ToCp437(definition.defaultText);
    field.minimum = definition.minimum;
    field.maximum = definition.maximum;
    field.help1 = utf8ToCp437(definition.help1);
    field.help2 = utf8ToCp437(definition.help2);
  }
  s.markerColour = 10;
  s.markerChar = '>';
  // Relative to originX: 10 - 2 puts the marker in column 8.
  s.markerOffsetX = -2;
  s.toleratedBadCommits = 1;
  s.errorTone = 300;
  s.firstCharTone = 1000;
  s.commitTone = 2000;
  s.clickTone = 0;
  s.exitKeys = std::string(1, static_cast<char>(key::kEsc));
  return form;
}

}  // namespace tastenmeister
