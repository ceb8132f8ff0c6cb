/*
 * Builds the form, loads the saved settings into it and then alternates between form and modes
 * until runForm reports the exit. ModeContext refers to locals of runProgram, so the modes share
 * one panel, one last played character and one set of timings.
 */
#include "program/shell/program.h"

#include "program/form/form_draw.h"
#include "program/form/form_engine.h"
#include "platform/cp437.h"
#include "program/screen/screen_ops.h"
#include "program/shell/form_setup.h"
#include "program/shell/main_form_rows.h"
#include "program/shell/main_screen.h"
#include "program/shell/morse_timing.h"
#include "program/shell/settings_file.h"

namespace tastenmeister {

namespace {

// runForm ends with kCommand on a command row only, and every command row has its mode.
void runMode(ModeContext& context, const FormTable& form, int row) {
  mainFormRows()[static_cast<size_t>(row - 1)].mode(context, form);
}

void exitSequence(Platform& platform, const FormTable& form) {
  // The only save in the run: an error thrown out of a mode skips it, and if the save itself
  // throws, the farewell is not shown.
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
  ModeContext context{platform, params, lastPlayedChar, panel};
  for (;;) {
    drawMainScreen(platform);
    drawForm(platform, form);
    if (runForm(platform, form) == FormResult::kExit) break;
    // The context refers to params, so this assignment is all the mode needs to see the new
    // timing.
    params = morseParamsFrom(form);
    runMode(context, form, form.currentRow);
  }
  exitSequence(platform, form);
  return 0;
}

}  // namespace tastenmeister
