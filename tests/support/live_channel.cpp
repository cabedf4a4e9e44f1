/*
 * Registers two GET routes on a server: one turns a pass number and a segment name into that
 * segment's bytes, the other builds the playlist afresh from the time since `on_air`. The handlers
 * share one constant segment list.
 */
#include "support/live_channel.h"

#include <memory>

namespace zarvo::testing {

void serve_live_channel(httplib::Server& server, const std::string& name,
                        const std::filesystem::path& folder, std::vector<demo::LoopSegment> loop,
                        Clock::time_point on_air) {
  // The handlers outlive this call and may run on several server threads: shared ownership keeps
  // the list alive, and const lets them read it without a lock.
  const auto segments = std::make_shared<const std::vector<demo::LoopSegment>>(std::move(loop));
  // Each pass through the loop, with its clock moved on past the passes before it.
  server.Get("/" + name + R"(/pass-(\d+)/([^/]+\.ts))",
             [segments, folder](const httplib::Request& req, httplib::Response& res) {
               auto segment = demo::pass_segment(folder, *segments, std::stol(req.matches[1].str()),
                                                 req.matches[2].str());
               if (!segment) {
                 res.status = 404;
                 return;
               }
               res.set_content(std::move(*segment), "video/mp2t");
             });
  server.Get("/" + name + R"(/live\.m3u8)", [segments, on_air](const httplib::Request&,
                                                               httplib::Response& res) {
    // A request 3 s after `on_air` gets the playlist for 15.5 s.
    const double elapsed = std::chrono::duration<double>(Clock::now() - on_air).count() + 12.5;
    res.set_header("Cache-Control", "no-store");
    res.set_content(demo::live_playlist(*segments, elapsed), "application/vnd.apple.mpegurl");
  });
}

}  // namespace zarvo::testing
