#pragma once

// A bound on the media the engine keeps for a page's player.

namespace zarvo::shell::gtk {

// How much of a stream the engine keeps for a page. A page's player may keep everything it has
// played (hls.js does by default), and the engine's own limit for a source buffer is 304 MiB:
// left on for an evening, a live channel fills it and the client holds half a gigabyte more
// than when the picture came up (docs/performance.md has the figures). The engine's GStreamer
// port also evicts played media from a source buffer that holds more samples than its switch
// MSE_BUFFER_SAMPLES_EVICTION_THRESHOLD, which bounds what it keeps by time whatever the
// bitrate: 11,250 samples are four minutes of AAC sound (46.875 frames a second at 48 kHz) and
// over six minutes of a 30 fps picture, so the viewer can still go back a few minutes.
inline constexpr const char* kMediaSamplesSwitch = "MSE_BUFFER_SAMPLES_EVICTION_THRESHOLD";
inline constexpr const char* kMediaSamplesKept = "11250";

// Sets the switch for the engine's processes, which inherit this process's environment, unless
// the environment already gives it: that value is the user's. Call it before the first web view
// is made, while no other thread reads the environment.
void bound_kept_media();

}  // namespace zarvo::shell::gtk
