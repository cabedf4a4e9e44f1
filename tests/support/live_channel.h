#pragma once

// A live HLS channel on a test server, from a loop of ready segments (demo/live): the sliding
// playlist at "/NAME/live.m3u8" and each pass of the loop at "/NAME/pass-N/SEGMENT".

#include <httplib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "live_playlist.h"
#include "support/wait.h"

namespace zarvo::testing {

// `folder` holds the loop's segments. The channel has been on the air for a while at `on_air`:
// the playlist's window is full from the first request.
void serve_live_channel(httplib::Server& server, const std::string& name,
                        const std::filesystem::path& folder, std::vector<demo::LoopSegment> loop,
                        Clock::time_point on_air);

}  // namespace zarvo::testing
