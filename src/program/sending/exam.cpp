/*
 * Runs the exam: draws a random number of letters, sounds each until it is answered correctly or
 * Esc is pressed, and then shows the evaluation until Esc. askLetter keeps the counters in the
 * ExamTally, the loop shows the letter and the progress, and the evaluation is computed from the
 * tally, the elapsed time and the Morse parameters. The panel cursor in the context says where the
 * next letter goes.
 */
#include "program/sending/exam.h"

#include "platform/cp437.h"
#include "platform/key_codes.h"
#include "program/screen/screen_ops.h"
#include "program/screen/text_panel.h"
#include "program/sending/exam_evaluation.h"
#include "program/sending/play_char.h"

namespace tastenmeister {

namespace {

void waitForEsc(Platform& platform) {
  while (platform.readKey() != key::kEsc) {
  }
}

// Sounds the letter and reads keys until the right one or Esc; every other
// key is answered by a low beep, a pause and the letter once more.
uint8_t askLetter(ModeContext& context, ExamTally& tally, uint8_t letter) {
  Platform& platform = context.platform;
  playChar(platform, context.params, context.lastPlayedChar, letter);
  // The panel cursor has not moved yet, so the screen cursor waits on the cell where the solved
  // letter will appear.
  platform.gotoXY(context.panel.x, context.panel.y);
  // Counted before the answer, so a letter left with Esc is included. The evaluation divides by
  // this count and relies on it being at least 1.
  ++tally.presented;
  for (;;) {
    uint8_t key = platform.readKey();
    // The key is folded to upper case because the letters drawn are capitals; "e" answers "E".
    if (upperCaseAscii(key) == letter || key == key::kEsc) return key;
    platform.tone(500, 500);
    platform.waitMs(500);
    playChar(platform, context.params, context.lastPlayedChar, letter);
    // Counts wrong keys, not letters: three wrong keys on one letter add 3, while presented stays
    // the same.
    ++tally.errors;
  }
}

void showEvaluation(Platform& platform, const ExamTally& tally, int32_t elapsed,
                    std::string_view speedText, const MorseParams& params) {
  static const std::string title = utf8ToCp437("╡ Auswertung ╞");
  // The box overlies the middle of the panel, and its title must come after the frame because it
  // replaces part of the top edge.
  drawFrame(platform, 8, 10, 73, 21, 10);
  drawCentered(platform, 10, 10, title);
  clearRect(platform, 9, 11, 72, 20);
  for (const EvaluationLine& line : evaluationLines(tally, elapsed, speedText, params)) {
    platform.gotoXY(13, line.row);
    platform.setTextColour(line.colour);
    platform.write(line.text);
  }
}

}  // namespace

void runExam(ModeContext& context, std::string_view speedText) {
  Platform& platform = context.platform;
  if (Platform::FileCheck check = platform.checkFile("test.txt");
      check != Platform::FileCheck::kUsable) {
    static const std::string missing = utf8ToCp437("Prüftextdatei \"test.txt\" nicht gefunden !");
    showFileUnusable(platform, check, missing);
    return;
  }

  static const std::string title = utf8ToCp437("╡ Prüfung: Fortschritt   0 % ╞");
  drawModeScreen(platform, context.panel, title, "[Esc] = Abbruch");
  ExamTally tally;
  platform.seedRandom();
  // 50 plus 0 to 49 gives 50 to 99 letters.
  tally.total = static_cast<int16_t>(50 + platform.randomBelow(50));
  tally.startSeconds = secondsOfDay(platform.timeOfDay());

  uint8_t key;
  do {
    uint8_t letter = static_cast<uint8_t>('A' + platform.randomBelow(23));
    key = askLetter(context, tally, letter);
    // Set anew for each letter, since the progress figure below leaves the colour at 15.
    platform.setTextColour(14);
    platform.gotoXY(context.panel.x, context.panel.y);
    platform.write(letter);
    // The figure lies over the "  0" of the title, columns 49 to 51.
    platform.setTextColour(15);
    // The title has 30 characters and so starts at column 41 - 15 = 26; the figure's three cells
    // are its 24th to 26th. With 10 of 60 letters presented, " 17" is written there.
    platform.gotoXY(49, 6);
    platform.write(progressFigure(tally.presented, tally.total));
    // Also puts the screen cursor back in the panel after the trip to the title row.
    panelAdvance(platform, context.panel);
  } while (tally.presented < tally.total && key != key::kEsc);

  // Taken before the evaluation is drawn, so the wait for the closing Esc does not count.
  int32_t elapsed = elapsedSeconds(tally.startSeconds, secondsOfDay(platform.timeOfDay()));
  showEvaluation(platform, tally, elapsed, speedText, context.params);
  waitForEsc(platform);
}

}  // namespace tastenmeister
