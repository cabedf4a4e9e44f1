// The client's playback watcher, which every page carries in the client's own script world, as
// the real web view runs it: what it holds of a page's media elements.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "page_host.h"

namespace zarvo::access::testing {
namespace {

// A second of silence as a WAV file, for elements that play without a media server.
constexpr const char* kSilence = R"js(
const silence = () => {
  const n = 8000, bytes = new Uint8Array(44 + n), view = new DataView(bytes.buffer);
  const text = (at, s) => [...s].forEach((c, i) => bytes[at + i] = c.charCodeAt(0));
  text(0, "RIFF"); view.setUint32(4, 36 + n, true); text(8, "WAVEfmt ");
  view.setUint32(16, 16, true); view.setUint16(20, 1, true); view.setUint16(22, 1, true);
  view.setUint32(24, 8000, true); view.setUint32(28, 8000, true); view.setUint16(32, 1, true);
  view.setUint16(34, 8, true); text(36, "data"); view.setUint32(40, n, true);
  bytes.fill(0x80, 44);
  return URL.createObjectURL(new Blob([bytes], {type: "audio/wav"}));
};
)js";

// A service that builds a new player for each channel and throws the old one away: every
// element played in the document, was paused and removed, and the page keeps no reference.
// The watcher saw each of them play; none of them may outlive the page's own references.
TEST(PlaybackWatchTest, MediaElementsThePageDiscardedAreCollected) {
  PageHost host;
  ASSERT_TRUE(host.load(remote_origin() + "/player"));
  const std::string result = host.call(std::string(kSilence) + R"js(
const source = silence();
let collected = 0;
const registry = new FinalizationRegistry(() => ++collected);
const zap = async () => {
  const player = document.createElement("video");
  player.muted = true;
  player.loop = true;
  player.src = source;
  document.body.append(player);
  await new Promise((resolve, reject) => {
    player.addEventListener("playing", resolve, {once: true});
    player.addEventListener("error", () => reject(new Error("no playback")), {once: true});
    player.play().catch(reject);
  });
  player.pause();
  player.remove();
  registry.register(player, 0);
};
const players = 40;
for (let i = 0; i < players; ++i) await zap();
// The engine offers the page no way to ask for a collection: garbage that it has to collect,
// until everything that can go has gone.
const deadline = Date.now() + 20000;
while (collected < players && Date.now() < deadline) {
  let junk = [];
  for (let i = 0; i < 200; ++i) junk.push(new ArrayBuffer(1 << 20), new Array(10000).fill({}));
  junk = null;
  await new Promise((r) => setTimeout(r, 100));
}
return String(collected);
)js",
                                       60000);
  // The engine's collector scans stacks conservatively: now and then a few outlive a run (35 to
  // 40 of 40 were collected in ten runs). A watcher that holds them keeps all 40.
  EXPECT_GE(std::atoi(result.c_str()), 30) << result << " of 40 collected";
}

}  // namespace
}  // namespace zarvo::access::testing
