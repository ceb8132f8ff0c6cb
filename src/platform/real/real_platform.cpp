/*
 * Switches standard input to raw mode while the object lives and serves keys, waits and clock
 * readings with plain system calls. The constructor saves the old modes in file-wide state, which
 * restoreTerminal() writes back, whether called directly or by the destructor. Tone calls do
 * nothing, while waits still take their full time.
 */
#include "platform/real/real_platform.h"

#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/program_end.h"

namespace tastenmeister {

// Placeholder until the terminal layer lands: raw keys, no screen, no sound.
namespace {
termios savedTermios;
bool haveTermios = false;
}  // namespace

RealPlatform::RealPlatform() : Platform({}) {
  if (tcgetattr(0, &savedTermios) == 0) {
    haveTermios = true;
    termios raw = savedTermios;
    // Raw mode also turns off the signal keys, so Ctrl+C reaches readKey() as byte 3.
    cfmakeraw(&raw);
    tcsetattr(0, TCSANOW, &raw);
  }
}

RealPlatform::~RealPlatform() {
  restoreTerminal(false);
}

void RealPlatform::restoreTerminal(bool) {
  if (haveTermios) tcsetattr(0, TCSANOW, &savedTermios);
  // Cleared so that a second call, such as the destructor's, leaves the terminal alone.
  haveTermios = false;
}

bool RealPlatform::keyWaiting() {
  return false;
}

uint8_t RealPlatform::readKey() {
  unsigned char byte;
  // Blocks until a byte comes; end of input or a failed read leaves by exception.
  if (::read(0, &byte, 1) != 1) throw ProgramEnd{0};
  return byte;
}

void RealPlatform::toneOn(int) {}
void RealPlatform::toneOff() {}
void RealPlatform::waitMs(int64_t ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

TimeOfDay RealPlatform::timeOfDay() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  // Nanoseconds become hundredths: 987,654,321 / 10,000,000 gives 98.
  return {static_cast<uint16_t>(local.tm_hour), static_cast<uint16_t>(local.tm_min),
          static_cast<uint16_t>(local.tm_sec), static_cast<uint16_t>(now.tv_nsec / 10'000'000)};
}

CalendarDate RealPlatform::date() {
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  return {static_cast<uint16_t>(local.tm_year + 1900), static_cast<uint16_t>(local.tm_mon + 1),
          static_cast<uint16_t>(local.tm_mday), static_cast<uint16_t>(local.tm_wday)};
}

uint8_t RealPlatform::gamePort() {
  return 0xFF;
}
void RealPlatform::idle() {
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
void RealPlatform::beep() {}

uint64_t RealPlatform::randomSeed() {
  return static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

}  // namespace tastenmeister
