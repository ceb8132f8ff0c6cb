/*
 * Defines the main form as one constant table, the parameter rows first and then the command rows,
 * whose functions start the sending and receiving modes. makeMainForm copies labels, limits and
 * help into the form, drawMainScreen prints the explanations, and the main loop calls the mode of
 * the chosen row. An entry's place in the table is its row number, so the row constants in the
 * header must change together with the order here. The static_asserts check part of this when the
 * program is built.
 */
#include "program/shell/main_form_rows.h"

#include <iterator>

#include "program/receiving/keyboard_receive.h"
#include "program/receiving/live_keying.h"
#include "program/sending/exam.h"
#include "program/sending/file_playback.h"
#include "program/sending/typing_mode.h"

namespace tastenmeister {

namespace {

// Moving or inserting a parameter row also changes which value morseParamsFrom reads and which
// line of the settings file belongs to the row, so files already saved would be read into the
// wrong fields. Durations count steps whose length depends on the speed: at 50 a step is (101 -
// 50) / 5 = 10 ms, the hundredth of a second the help texts speak of. The mode functions capture
// nothing, because ModeStart is a plain function pointer and takes all it needs as arguments.
constexpr RowDefinition kRows[] = {
    {"Datei:", FieldType::kText, 40, 11, "C:\\", 0, 0,
     "Den Pfad und Namen einer Textdatei eingeben, um sie mit \"Datei morsen\"",
     "zu morsen. Ungültige Zeichen werden übersprungen.", ""},
    {"Geschwindigkeit:", FieldType::kNumber, 3, 11, "35", 1, 100,
     "Dieser Wert regelt die allgemeine Wiedergabegeschwindigkeit, bei 50",
     "entsprechen die folgenden Zeitangaben echten Hundertstelsekunden.",
     "5 = lahm, 50 = normal, 80 = Superfunker"},
    {"Punktdauer:", FieldType::kNumber, 3, 13, "35", 1, 500, "",
     "Dieser Wert stellt die Piepsdauer eines Morsepunktes \".\" ein.", "in Hundertstelsekunden"},
    {"Strichdauer:", FieldType::kNumber, 3, 13, "150", 1, 800, "",
     "Dieser Wert stellt die Piepsdauer eines Morsestrichs \"-\" ein.", "in Hundertstelsekunden"},
    {"Morsezeichenabstand:", FieldType::kNumber, 4, 13, "30", 1, 2000, "",
     "Dieser Wert stellt die Wartezeit zwischen einzelnen \".\" und \"-\" ein.",
     "in Hundertstelsekunden"},
    {"Buchstabenabstand:", FieldType::kNumber, 4, 13, "150", 1, 5000, "",
     "Dieser Wert stellt die Wartezeit zwischen den Buchstaben im Text ein.",
     "in Hundertstelsekunden"},
    {"Wortabstand:", FieldType::kNumber, 4, 13, "250", 1, 8000, "",
     "Dieser Wert stellt die Wartezeit zwischen den Worten im Text ein.", "in Hundertstelsekunden"},
    {"Satzzeichendauer:", FieldType::kNumber, 4, 13, "350", 1, 8000, "",
     "Dieser Wert stellt die Wartezeit nach einem Satzzeichen wie \",\" ein.",
     "in Hundertstelsekunden"},
    {"Satzwechseldauer:", FieldType::kNumber, 4, 13, "450", 1, 8000, "",
     "Dieser Wert stellt die Wartezeit nach einzelnen Sätzen im Text ein.",
     "in Hundertstelsekunden"},
    {"Piepstonhöhe:", FieldType::kNumber, 5, 13, "900", 30, 30000, "",
     "Hier kann man die Tonhöhe des Morsetons in Hertz einstellen.", "in Hz"},
    {"Eigene Zeichen", FieldType::kCommand, 1, 12, "", 0, 0,
     "Bei Aufruf dieser Funktion kann man Buchstaben tippen, die der Computer",
     "dann im Morsecode piepst.", "Morst die gedrückten Tasten",
     [](ModeContext& context, const FormTable&) { runTypingMode(context); }},
    {"Empfangen", FieldType::kCommand, 1, 14, "", 0, 0,
     "Hier kann man Morsezeichen in Form von \".--\", etc. eingeben und mit LEER",
     "abschließen, worauf am Bildschirm der entsprechende Buchstabe erscheint.",
     "Übersetzt andersherum",
     [](ModeContext& context, const FormTable&) { runKeyboardReceive(context); }},
    {"Datei morsen", FieldType::kCommand, 1, 10, "", 0, 0,
     "Mit dieser Funktion wird die ganz oben angegebene Datei Zeichen für Zeichen",
     "gemorst. Mit den Pfeiltasten kann man Worte und Sätze überspringen.",
     "Morst eine Datei, Pfeile zum Springen",
     [](ModeContext& context, const FormTable& form) {
       // MorseParams carries no file name, so the path is taken from the form as it stands when
       // the command starts.
       runFilePlayback(context, form.row(kFileRow).value);
     }},
    {"Echtzeitmorsen", FieldType::kCommand, 1, 9, "", 0, 0, "",
     "Mit den Joystickbuttons morst man und der Computer erkennt das Gemorste!",
     "Morsen mit dem Joystick",
     [](ModeContext& context, const FormTable&) { runLiveKeying(context); }},
    {"Prüfung", FieldType::kCommand, 1, 15, "", 0, 0,
     "Das ist die ultimative Morseprüfung, die mit der eingestellten Geschwin-",
     "digkeit einen Prüftext morst, den man schnell in Buchstaben übersetzen muss.",
     "Prüft deine Morsefähigkeiten",
     [](ModeContext& context, const FormTable& form) {
       // The speed goes along as the row's text. The params could not stand in for it, as several
       // speeds share one time unit: 47 to 51 all give 10 ms.
       runExam(context, form.row(kSpeedRow).value);
     }},
};

static_assert(std::size(kRows) <= FormTable::kMaxRows, "the form holds at most kMaxRows rows");

// Every command row starts a mode and no other row does.
constexpr bool everyCommandRowHasItsMode() {
  for (const RowDefinition& row : kRows) {
    // Both sides must agree: a command without a mode would make the main loop call a null
    // pointer, and a mode on any other row would not be started.
    if ((row.fieldType == FieldType::kCommand) != (row.mode != nullptr)) return false;
  }
  return true;
}
static_assert(everyCommandRowHasItsMode());

// The settings file keeps rows 1 to kParameterRows, so none of them may be a command.
constexpr bool parametersComeFirst() {
  for (int row = 0; row < kParameterRows; ++row) {
    if (kRows[row].fieldType == FieldType::kCommand) return false;
  }
  return true;
}
static_assert(parametersComeFirst());

}  // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const RowDefinition> mainFormRows() {
  return kRows;
}

}  // namespace tastenmeister
