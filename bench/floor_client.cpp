// The floor for key to sound: the least a client of the sound server can do.
//
//   floor_client [pause]
//
// Reads its terminal byte by byte; for each byte it writes a 50 ms tone
// (1500 Hz, 4 ms edges as the trainer's) at the server's read index (PA_SEEK_RELATIVE_ON_READ),
// so that the server plays it next. Between tones it keeps its stream fed
// with silence, 5 ms ahead. With "pause" it pauses the stream (and asks for
// no short latency) after a second without a key, as the trainer does, and
// a key resumes it with the tone already written. Esc ends it.
// Needs PULSE_SERVER pointing at the private server.

#include <pulse/pulseaudio.h>
#include <termios.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr int kToneFrames = kRate / 20;
constexpr int kEdgeFrames = kRate / 250;
constexpr int kAheadFrames = kRate / 200;  // 5 ms of silence ahead
constexpr int64_t kPauseAfterUs = 1'000'000;

struct Floor {
  pa_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  pa_stream* stream = nullptr;
  bool pauses = false;
  bool paused = false;
  pa_usec_t lastKey = 0;
  std::vector<float> tone;
  std::vector<float> silence;
  bool quit = false;
};

uint32_t bytes(int frames) {
  return static_cast<uint32_t>(frames) * sizeof(float);
}

pa_buffer_attr attributes(bool paused) {
  pa_buffer_attr a{};
  a.maxlength = static_cast<uint32_t>(-1);
  a.tlength = bytes(paused ? kRate * 2 : kAheadFrames + kRate / 1000);
  a.minreq = bytes(kRate / 1000);
  a.prebuf = 0;
  a.fragsize = static_cast<uint32_t>(-1);
  return a;
}

void unref(pa_operation* o) {
  if (o) pa_operation_unref(o);
}

// The server asks for more: silence, appended.
void wantsMore(pa_stream* stream, size_t nbytes, void* self) {
  auto* f = static_cast<Floor*>(self);
  if (f->paused) return;
  const size_t frames = nbytes / sizeof(float);
  if (f->silence.size() < frames) f->silence.resize(frames, 0.0f);
  pa_stream_write(stream, f->silence.data(), frames * sizeof(float), nullptr, 0, PA_SEEK_RELATIVE);
}

void keyCame(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void* self) {
  auto* f = static_cast<Floor*>(self);
  char c = 0;
  if (read(fd, &c, 1) != 1 || c == 0x1b) {
    f->quit = true;
    pa_mainloop_quit(f->loop, 0);
    return;
  }
  if (!f->stream || pa_stream_get_state(f->stream) != PA_STREAM_READY) return;
  // Written first, then resumed, and only then the short latency asked
  // for: the resume's rewind reaches back as far as the sink's block, so
  // the first block is what the server takes next.
  pa_stream_write(f->stream, f->tone.data(), f->tone.size() * sizeof(float), nullptr, 0,
                  PA_SEEK_RELATIVE_ON_READ);
  if (f->paused) {
    unref(pa_stream_cork(f->stream, 0, nullptr, nullptr));
    const pa_buffer_attr a = attributes(false);
    unref(pa_stream_set_buffer_attr(f->stream, &a, nullptr, nullptr));
    f->paused = false;
  }
  f->lastKey = pa_rtclock_now();
}

void tick(pa_mainloop_api*, pa_time_event* e, const struct timeval*, void* self) {
  auto* f = static_cast<Floor*>(self);
  if (f->pauses && !f->paused && f->stream && pa_rtclock_now() - f->lastKey > kPauseAfterUs) {
    unref(pa_stream_cork(f->stream, 1, nullptr, nullptr));
    unref(pa_stream_flush(f->stream, nullptr, nullptr));
    const pa_buffer_attr a = attributes(true);
    unref(pa_stream_set_buffer_attr(f->stream, &a, nullptr, nullptr));
    f->paused = true;
  }
  pa_context_rttime_restart(f->context, e, pa_rtclock_now() + 100'000);
}

void contextChanged(pa_context* context, void* self) {
  auto* f = static_cast<Floor*>(self);
  const pa_context_state_t state = pa_context_get_state(context);
  if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) {
    pa_mainloop_quit(f->loop, 1);
    return;
  }
  if (state != PA_CONTEXT_READY || f->stream) return;
  const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, kRate, 1};
  f->stream = pa_stream_new(context, "Boden", &format, nullptr);
  pa_stream_set_write_callback(f->stream, &wantsMore, f);
  const pa_buffer_attr a = attributes(false);
  pa_stream_connect_playback(f->stream, nullptr, &a, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  Floor f;
  f.pauses = argc > 1 && std::string(argv[1]) == "pause";
  f.tone.resize(kToneFrames);
  for (int i = 0; i < kToneFrames; ++i) {
    double level = 1.0;
    if (i < kEdgeFrames) level = 0.5 - 0.5 * std::cos(std::numbers::pi * i / kEdgeFrames);
    if (kToneFrames - i < kEdgeFrames) {
      level = 0.5 - 0.5 * std::cos(std::numbers::pi * (kToneFrames - i) / kEdgeFrames);
    }
    f.tone[i] = static_cast<float>(0.5 * level * std::sin(2 * std::numbers::pi * 1500 * i / kRate));
  }
  termios saved{};
  const bool terminal = tcgetattr(0, &saved) == 0;
  if (terminal) {
    termios raw = saved;
    cfmakeraw(&raw);
    tcsetattr(0, TCSANOW, &raw);
  }
  std::printf("Boden: bereit\r\n");
  std::fflush(stdout);
  f.loop = pa_mainloop_new();
  pa_mainloop_api* api = pa_mainloop_get_api(f.loop);
  f.context = pa_context_new(api, "Boden");
  pa_context_set_state_callback(f.context, &contextChanged, &f);
  pa_context_connect(f.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
  api->io_new(api, 0, PA_IO_EVENT_INPUT, &keyCame, &f);
  pa_context_rttime_new(f.context, pa_rtclock_now() + 100'000, &tick, &f);
  f.lastKey = pa_rtclock_now();
  int result = 0;
  pa_mainloop_run(f.loop, &result);
  if (f.stream) {
    pa_stream_disconnect(f.stream);
    pa_stream_unref(f.stream);
  }
  pa_context_disconnect(f.context);
  pa_context_unref(f.context);
  pa_mainloop_free(f.loop);
  if (terminal) tcsetattr(0, TCSANOW, &saved);
  return result;
}
