/*
 * Runs the live keying mode as a loop of passes, one signal each: wait for a button or a keyboard
 * key, stamp the clock, feed the decoder, wait for the release and stamp again. What signalStarts
 * returns goes to the panel and, while a transcript is open, to the log as well. The decoder's two
 * calls must alternate, since each stamp is measured against the one before it.
 */
#include "program/receiving/live_keying.h"

#include "platform/cp437.h"
#include "platform/game_port_bits.h"
#include "platform/key_codes.h"
#include "program/receiving/keying_decoder.h"
#include "program/receiving/transcript_log.h"
#include "program/screen/text_panel.h"

namespace tastenmeister {

namespace {

constexpr uint8_t kTranscriptKey = 'l';

bool button1Pressed(Platform& platform) {
  // A held button reads as a 0 bit.
  return (platform.gamePort() & kGamePortButton1) == 0;
}
bool button2Pressed(Platform& platform) {
  return (platform.gamePort() & kGamePortButton2) == 0;
}

// Until a button goes down or a keyboard key waits.
void waitForSignalStart(Platform& platform) {
  while (!button1Pressed(platform) && !button2Pressed(platform) && !platform.keyWaiting()) {
    platform.idle();
  }
}

// Until both buttons are up, or a keyboard key waits while one is held.
void waitForSignalEnd(Platform& platform) {
  while (button1Pressed(platform) || button2Pressed(platform)) {
    // Returning early lets the key be served while a button is still down; pass then ends the
    // signal at this moment.
    if (platform.keyWaiting()) return;
    platform.idle();
  }
}

struct LiveKeying {
  Platform& platform;
  TextPanel& panel;
  KeyingDecoder decoder;
  Transcript transcript;
  // Kept as the full reading because the transcript's frame lines need hours, minutes and seconds,
  // which the decoder's stamp no longer holds separately.
  TimeOfDay lastReading;

  int32_t readClock() {
    lastReading = platform.timeOfDay();
    return clockStamp(lastReading);
  }

  void show(uint8_t c) {
    platform.write(c);
    panelAdvance(platform, panel);
    if (transcript.isOpen()) transcriptChar(transcript, c);
  }

  // One signal, from waiting for it to the keyboard key after it; false on Esc.
  bool pass() {
    waitForSignalStart(platform);
    // A keyboard key that ended the wait counts as a signal just like a button.
    for (char c : decoder.signalStarts(readClock())) show(static_cast<uint8_t>(c));
    waitForSignalEnd(platform);
    decoder.signalEnds(readClock());
    if (!platform.keyWaiting()) return true;
    uint8_t key = platform.readKey();
    if (key == kTranscriptKey) {
      if (transcript.isOpen()) {
        endTranscript(transcript, lastReading);
      } else {
        startTranscript(platform, transcript, lastReading);
      }
    }
    return key != key::kEsc;
  }
};

}  // namespace

void runLiveKeying(ModeContext& context) {
  Platform& platform = context.platform;
  MorseKeyInUse keyInUse(platform);
  drawModeScreen(platform, context.panel, utf8ToCp437("╡ Echtzeitmorsen ╞"),
                 utf8ToCp437("[Esc] = Abbruch, [L] = Mitschrift"));
  platform.gotoXY(context.panel.x, context.panel.y);
  LiveKeying mode{platform, context.panel, {}, {}, {}};
  while (mode.pass()) {
  }
  // Esc can leave a transcript open; it still gets its end line, timed by the last pass's final
  // clock reading.
  if (mode.transcript.isOpen()) endTranscript(mode.transcript, mode.lastReading);
}

}  // namespace tastenmeister
