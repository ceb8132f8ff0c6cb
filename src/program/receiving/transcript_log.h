#pragma once

#include <cstdint>
#include <string>

#include "platform/files/append_file.h"
#include "platform/platform.h"

namespace tastenmeister {

// The transcript of the live keying mode in "morse.log": open or not, the
// file, and the date read when it started.
struct Transcript {
  AppendFile file;
  CalendarDate started;
  bool isOpen() const { return file.isOpen(); }
};

// The lines that frame one transcript, CR LF included: the date of the start
// and the hour, minute and second of the clock reading given.
std::string transcriptStartLine(const CalendarDate& started, const TimeOfDay& reading);
std::string transcriptEndLine(const CalendarDate& started, const TimeOfDay& reading);

// Adds a new transcript to the end of "morse.log" (created when missing) and
// writes its start line with today's date and the time of lastReading.
void startTranscript(Platform& platform, Transcript& transcript, const TimeOfDay& lastReading);
// Writes one shown character to the open transcript.
void transcriptChar(Transcript& transcript, uint8_t c);
// Writes the end line with the start's date and the time of lastReading, and closes the file.
void endTranscript(Transcript& transcript, const TimeOfDay& lastReading);

}  // namespace tastenmeister
