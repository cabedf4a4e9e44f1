#include "live_playlist.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>

namespace zarvo::demo {

std::expected<std::vector<LoopSegment>, std::string> read_loop(std::string_view m3u8) {
  std::vector<LoopSegment> out;
  double pending = -1;
  while (!m3u8.empty()) {
    const auto end = m3u8.find('\n');
    std::string_view line = m3u8.substr(0, end);
    m3u8 = end == std::string_view::npos ? std::string_view{} : m3u8.substr(end + 1);
    if (line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    if (line.starts_with("#EXTINF:")) {
      const std::string value(line.substr(8));
      char* stop = nullptr;
      pending = std::strtod(value.c_str(), &stop);
      if (stop == value.c_str() || !(pending > 0)) {
        return std::unexpected("bad segment duration: " + value);
      }
    } else if (!line.empty() && !line.starts_with('#')) {
      if (pending < 0) {
        return std::unexpected("segment without a duration: " + std::string(line));
      }
      out.push_back({std::string(line), pending});
      pending = -1;
    }
  }
  if (out.empty()) {
    return std::unexpected("the playlist lists no segment");
  }
  return out;
}

std::string live_playlist(const std::vector<LoopSegment>& loop, double elapsed, LiveWindow window) {
  struct Entry {
    long sequence;
    const LoopSegment* segment;
  };
  // Walk the channel's timeline up to `elapsed`, keeping the newest complete segments.
  std::deque<Entry> listed;
  double end = 0;
  for (long sequence = 0;; ++sequence) {
    const LoopSegment& s = loop[static_cast<std::size_t>(sequence) % loop.size()];
    end += s.seconds;
    if (end > elapsed) {
      break;
    }
    listed.push_back({sequence, &s});
    if (static_cast<int>(listed.size()) > window.segments) {
      listed.pop_front();
    }
  }
  double target = 0;
  for (const auto& s : loop) {
    target = std::max(target, s.seconds);
  }
  const long n = static_cast<long>(loop.size());
  const long first = listed.empty() ? 0 : listed.front().sequence;
  std::string out = "#EXTM3U\n#EXT-X-VERSION:3\n";
  out += "#EXT-X-TARGETDURATION:" + std::to_string(static_cast<long>(std::ceil(target))) + "\n";
  out += "#EXT-X-MEDIA-SEQUENCE:" + std::to_string(first) + "\n";
  // Each pass through the loop after the first starts with a discontinuity; those of segments
  // that have left the window are counted here.
  out += "#EXT-X-DISCONTINUITY-SEQUENCE:" + std::to_string(first / n) + "\n";
  for (const Entry& e : listed) {
    if (e.sequence % n == 0 && e.sequence != first) {
      out += "#EXT-X-DISCONTINUITY\n";
    }
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.6f", e.segment->seconds);
    out += std::string("#EXTINF:") + duration + ",\n" + e.segment->uri + "\n";
  }
  return out;
}

}  // namespace zarvo::demo
