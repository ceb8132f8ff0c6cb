/*
 * Writes the log of a keying session: a start line, the shown characters one by one, and an end
 * line. The Transcript carries the open file and the start date from one call to the next, so
 * startTranscript has to come before the other two. The time in both frame lines is the reading
 * the caller passes in, while the date comes from the platform once, at the start.
 */
#include "program/receiving/transcript_log.h"

#include <string_view>

#include "platform/cp437.h"

namespace tastenmeister {

namespace {

constexpr std::string_view kFileName = "morse.log";

// The framing line: opening text, day.month.year, the text before the time,
// hour:minute:second, closing text, CR LF.
std::string frameLine(std::string_view opening, const CalendarDate& date,
                      std::string_view beforeTime, const TimeOfDay& time,
                      std::string_view closing) {
  std::string line = utf8ToCp437(opening);
  // Numbers are not padded: day 5 and month 3 begin the line's date as "5.3.", and the time below
  // can read "9:7:5".
  line +=
      std::to_string(date.day) + "." + std::to_string(date.month) + "." + std::to_string(date.year);
  line += utf8ToCp437(beforeTime);
  line += std::to_string(time.hour) + ":" + std::to_string(time.minute) + ":" +
          std::to_string(time.second);
  line += utf8ToCp437(closing);
  line += "\r\n";
  return line;
}

}  // namespace

std::string transcriptStartLine(const CalendarDate& started, const TimeOfDay& reading) {
  return frameLine("***********   Sitzung am ", started, ", ", reading, " Uhr   ***********");
}

std::string transcriptEndLine(const CalendarDate& started, const TimeOfDay& reading) {
  return frameLine("*****   Ende der Sitzung am ", started, ", um ", reading, " Uhr   *****");
}

void startTranscript(Platform& platform, Transcript& transcript, const TimeOfDay& lastReading) {
  const std::string file = platform.hostPath(kFileName);
  // An existing log is continued so that earlier transcripts stay in it; create is used just for a
  // missing one.
  if (platform.fileExists(kFileName)) {
    transcript.file.openForAppend(file, "startTranscript");
  } else {
    transcript.file.create(file, "startTranscript");
  }
  // Must be set before the start line is formed, and stays unchanged so that a session running
  // past midnight ends with the date it began on.
  transcript.started = platform.date();
  transcript.file.write(transcriptStartLine(transcript.started, lastReading), "startTranscript");
}

void transcriptChar(Transcript& transcript, uint8_t c) {
  transcript.file.write(std::string_view(reinterpret_cast<const char*>(&c), 1), "transcriptChar");
}

void endTranscript(Transcript& transcript, const TimeOfDay& lastReading) {
  transcript.file.write(transcriptEndLine(transcript.started, lastReading), "endTranscript");
  transcript.file.close("endTranscript");
}

}  // namespace tastenmeister
