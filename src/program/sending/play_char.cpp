/*
 * Turns a character into a run of tones and waits on the platform. playChar takes the symbol
 * string from morseCodeOf and picks a step count from MorseParams for each symbol, which msOf
 * scales to milliseconds. lastPlayedChar is the only state between calls, so characters must be
 * given in playing order.
 */
#include "program/sending/play_char.h"

#include <string_view>

#include "platform/cp437.h"
#include "program/sending/morse_code_table.h"

namespace tastenmeister {

namespace {

// Widened before multiplying: 8000 steps of 20 ms is 160 s.
int64_t msOf(const MorseParams& params, int16_t steps) {
  return int64_t{steps} * params.timeUnit;
}

void waitSteps(Platform& platform, const MorseParams& params, int16_t steps) {
  platform.waitMs(msOf(params, steps));
}

void sound(Platform& platform, const MorseParams& params, int16_t steps) {
  platform.tone(params.toneHz, msOf(params, steps));
}

// Characters after which a space needs no word gap of its own.
bool endsWord(uint8_t c) {
  return std::string_view(" ,.:!?-").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

void playChar(Platform& platform, const MorseParams& params, uint8_t& lastPlayedChar, uint8_t c) {
  c = upperCaseAscii(c);
  std::string_view code = morseCodeOf(c);
  // A space has no code, so its pause comes from here alone. After a comma the punctuation pause
  // already parts the words, and a second space in a row adds nothing.
  if (c == ' ' && !endsWord(lastPlayedChar)) waitSteps(platform, params, params.wordGap);
  for (char symbol : code) {
    switch (symbol) {
      case '-':
        sound(platform, params, params.dash);
        break;
      case '.':
        sound(platform, params, params.dot);
        break;
      case ',':
        waitSteps(platform, params, params.punctuationPause);
        break;
      case ' ':
        waitSteps(platform, params, params.wordGap);
        break;
      case ':':
        waitSteps(platform, params, params.sentencePause);
        break;
    }
    // Comes after the last symbol too, so a letter ends with elementGap plus letterGap: 30 + 150 =
    // 180 steps with the built-in defaults.
    waitSteps(platform, params, params.elementGap);
  }
  if (!code.empty()) waitSteps(platform, params, params.letterGap);
  lastPlayedChar = c;
}

}  // namespace tastenmeister
