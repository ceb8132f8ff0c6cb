/*
 * Defines functions with libpulse's own names that pass their arguments on to the real ones in a
 * library opened at run time. During static initialization each TASTEN_PULSE_FORWARD line puts its
 * function's name on one shared list. pulseLibraryLoads() then opens the library and looks up the
 * listed names. Once it has returned true, a forwarder fetches its address at its first call and
 * keeps it for later ones.
 */
#include "machine/sound/pulse_library.h"

#include <dlfcn.h>
#include <pulse/pulseaudio.h>

#include <mutex>
#include <vector>

namespace tastenmeister {

namespace {

// The handle is opened once for the whole process, whichever thread comes first, and is never
// closed, so addresses taken from it stay valid. A failed load leaves it null for good: call_once
// does not try again.
void* library() {
  static void* handle = nullptr;
  static std::once_flag once;
  // RTLD_NOW resolves the library's undefined functions here, so that one it cannot resolve fails
  // the load and not some later call. RTLD_LOCAL keeps its names out of the lookup for libraries
  // loaded afterwards.
  std::call_once(once, [] { handle = dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL); });
  return handle;
}

// The vector is built at the first call, so it exists by the time the first Forwarded constructor
// adds to it during static initialization.
std::vector<const char*>& forwardedNames() {
  static std::vector<const char*> names;
  return names;
}

// One function of the library that is handed on to; it is listed, so that
// the library is only used when it has every one of them.
class Forwarded {
 public:
  // Only the pointer is kept, here and in the list, so the name must live as long as the program;
  // the macro passes a string literal.
  explicit Forwarded(const char* name) : name_(name) { forwardedNames().push_back(name); }
  void* address() const { return dlsym(library(), name_); }

 private:
  const char* name_;
};

}  // namespace

}  // namespace tastenmeister

// Each function the sound output calls, by the same name, handed on to the
// loaded library. The header's declaration checks the signature; a call to
// one not listed here fails at link time.
#define TASTEN_PULSE_FORWARD(result, name, params, args)                                         \
  static const tastenmeister::Forwarded forwarded_##name{#name};                                 \
  extern "C" result name params {                                                                \
    static const auto forward = reinterpret_cast<decltype(&::name)>(forwarded_##name.address()); \
    return forward args;                                                                         \
  }

// A new function needs one line: result type, name, parameters in parentheses, then the
// parameters' names in the same order. The macro lists the name by itself, so pulseLibraryLoads()
// checks it too. The pointer's type comes from the header through decltype, and the pointer is
// called without a test for null: that it is set rests on pulseLibraryLoads() having returned
// true.
TASTEN_PULSE_FORWARD(pa_channel_map*, pa_channel_map_init_mono, (pa_channel_map * m), (m))
TASTEN_PULSE_FORWARD(int, pa_context_connect,
                     (pa_context * c, const char* server, pa_context_flags_t flags,
                      const pa_spawn_api* api),
                     (c, server, flags, api))
TASTEN_PULSE_FORWARD(void, pa_context_disconnect, (pa_context * c), (c))
TASTEN_PULSE_FORWARD(pa_context_state_t, pa_context_get_state, (const pa_context* c), (c))
TASTEN_PULSE_FORWARD(pa_context*, pa_context_new_with_proplist,
                     (pa_mainloop_api * api, const char* name, const pa_proplist* properties),
                     (api, name, properties))
TASTEN_PULSE_FORWARD(void, pa_context_set_state_callback,
                     (pa_context * c, pa_context_notify_cb_t callback, void* data),
                     (c, callback, data))
TASTEN_PULSE_FORWARD(void, pa_context_unref, (pa_context * c), (c))
TASTEN_PULSE_FORWARD(int, pa_mainloop_dispatch, (pa_mainloop * m), (m))
TASTEN_PULSE_FORWARD(void, pa_mainloop_free, (pa_mainloop * m), (m))
TASTEN_PULSE_FORWARD(pa_mainloop_api*, pa_mainloop_get_api, (pa_mainloop * m), (m))
TASTEN_PULSE_FORWARD(pa_mainloop*, pa_mainloop_new, (void), ())
TASTEN_PULSE_FORWARD(int, pa_mainloop_poll, (pa_mainloop * m), (m))
TASTEN_PULSE_FORWARD(int, pa_mainloop_prepare, (pa_mainloop * m, int timeout), (m, timeout))
TASTEN_PULSE_FORWARD(void, pa_mainloop_wakeup, (pa_mainloop * m), (m))
TASTEN_PULSE_FORWARD(void, pa_operation_unref, (pa_operation * o), (o))
TASTEN_PULSE_FORWARD(void, pa_proplist_free, (pa_proplist * p), (p))
TASTEN_PULSE_FORWARD(pa_proplist*, pa_proplist_new, (void), ())
TASTEN_PULSE_FORWARD(int, pa_proplist_sets, (pa_proplist * p, const char* key, const char* value),
                     (p, key, value))
TASTEN_PULSE_FORWARD(int, pa_stream_connect_playback,
                     (pa_stream * s, const char* device, const pa_buffer_attr* attributes,
                      pa_stream_flags_t flags, const pa_cvolume* volume, pa_stream* syncWith),
                     (s, device, attributes, flags, volume, syncWith))
TASTEN_PULSE_FORWARD(pa_operation*, pa_stream_cork,
                     (pa_stream * s, int pause, pa_stream_success_cb_t callback, void* data),
                     (s, pause, callback, data))
TASTEN_PULSE_FORWARD(int, pa_stream_disconnect, (pa_stream * s), (s))
TASTEN_PULSE_FORWARD(pa_operation*, pa_stream_flush,
                     (pa_stream * s, pa_stream_success_cb_t callback, void* data),
                     (s, callback, data))
TASTEN_PULSE_FORWARD(pa_stream_state_t, pa_stream_get_state, (const pa_stream* s), (s))
TASTEN_PULSE_FORWARD(const pa_timing_info*, pa_stream_get_timing_info, (pa_stream * s), (s))
TASTEN_PULSE_FORWARD(pa_stream*, pa_stream_new,
                     (pa_context * c, const char* name, const pa_sample_spec* format,
                      const pa_channel_map* map),
                     (c, name, format, map))
TASTEN_PULSE_FORWARD(pa_operation*, pa_stream_set_buffer_attr,
                     (pa_stream * s, const pa_buffer_attr* attributes,
                      pa_stream_success_cb_t callback, void* data),
                     (s, attributes, callback, data))
TASTEN_PULSE_FORWARD(void, pa_stream_set_state_callback,
                     (pa_stream * s, pa_stream_notify_cb_t callback, void* data),
                     (s, callback, data))
TASTEN_PULSE_FORWARD(void, pa_stream_unref, (pa_stream * s), (s))
TASTEN_PULSE_FORWARD(pa_operation*, pa_stream_update_timing_info,
                     (pa_stream * s, pa_stream_success_cb_t callback, void* data),
                     (s, callback, data))
TASTEN_PULSE_FORWARD(int, pa_stream_write,
                     (pa_stream * s, const void* data, size_t bytes, pa_free_cb_t freeData,
                      int64_t offset, pa_seek_mode_t seek),
                     (s, data, bytes, freeData, offset, seek))

namespace tastenmeister {

// The answer is worked out once, with other threads waiting for it meanwhile, and then stands
// until the program ends, false as well as true.
bool pulseLibraryLoads() {
  static const bool complete = [] {
    // Must come before the lookups: glibc's dlsym takes a null handle as RTLD_DEFAULT and would
    // search the program's global symbols instead.
    if (library() == nullptr) return false;
    for (const char* name : forwardedNames()) {
      // One missing name is enough to turn the whole library down, since its forwarder would have
      // nothing to call.
      if (dlsym(library(), name) == nullptr) return false;
    }
    return true;
  }();
  return complete;
}

}  // namespace tastenmeister
