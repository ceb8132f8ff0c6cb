/*
 * Runs a session from start to end: the form is built and filled from the settings file, then
 * screen, form and chosen mode take turns until the form reports an exit, which saves the
 * settings.
 */
#include "shell/program.h"

#include "form/form_draw.h"
#include "form/form_engine.h"
#include "platform/cp437.h"
#include "receiving/keyboard_receive.h"
#include "receiving/live_keying.h"
#include "screen/screen_ops.h"
#include "sending/exam.h"
#include "sending/file_playback.h"
#include "sending/typing_mode.h"
#include "shell/form_setup.h"
#include "shell/main_screen.h"
#include "shell/morse_timing.h"
#include "shell/settings_file.h"

namespace tastenmeister {

namespace {

// A row without a mode does nothing, and the caller's loop shows the form again.
void runMode(ModeContext& context, const FormTable& form, int row) {
  switch (row) {
    case kTypingRow:
      runTypingMode(context);
      break;
    case kReceiveRow:
      runKeyboardReceive(context);
      break;
    case kPlaybackRow:
      runFilePlayback(context, form.row(kFileRow).value);
      break;
    case kLiveKeyingRow:
      runLiveKeying(context);
      break;
    case kExamRow:
      runExam(context, form.row(kSpeedRow).value);
      break;
    default:
      break;
  }
}

void exitSequence(Platform& platform, const FormTable& form) {
  // Comes first, so a failed save is reported before the farewell screen is drawn.
  saveSettings(platform, form);
  platform.setBackground(0);
  platform.setTextColour(7);
  platform.write("Ende\r\n");
  platform.clearScreen();
  platform.setBackground(1);
  drawCentered(platform, 2, 15,
               "              Danke, dass Sie mit dem Tastenmeister morsen lernen!              ");
  platform.setTextColour(7);
  platform.setBackground(0);
}

}  // namespace

int runProgram(Platform& platform) {
  FormTable form = makeMainForm();
  loadSettings(platform, form);

  MorseParams params;
  TextPanel panel;
  uint8_t lastPlayedChar = 0;
  // The context holds references, so these locals must outlive it, and a new value in params
  // reaches the next mode without rebuilding it.
  ModeContext context{platform, params, lastPlayedChar, panel};
  for (;;) {
    drawMainScreen(platform);
    drawForm(platform, form);
    if (runForm(platform, form) == FormResult::kExit) break;
    // Worked out anew on each pass, since the user may have changed the fields.
    params = morseParamsFrom(form);
    runMode(context, form, form.currentRow);
  }
  exitSequence(platform, form);
  return 0;
}

}  // namespace tastenmeister
