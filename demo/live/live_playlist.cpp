/*
 * Turns a finite list of segments into an endless channel, in two halves that meet in the segment
 * URI. read_loop yields the list; live_playlist works out from the elapsed time which segments are
 * current and writes the pass number into each URI. A request for that URI goes to pass_segment,
 * which multiplies the pass by loop_ticks and has shift_timestamps rewrite the file's clock
 * fields. Nothing is kept between calls, so both halves must be given the same loop: with another
 * one, pass numbers and tick offsets no longer agree.
 */
#include "live_playlist.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iterator>

namespace zarvo::demo {

// Pairs each #EXTINF duration with the next line that is neither blank nor a tag. `pending` is -1
// while no duration waits, so a URI without its own #EXTINF is an error instead of inheriting the
// previous one. Other tags are skipped.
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
      // strtod stops at the comma, so "4.0,title" gives 4. The negated comparison also rejects
      // NaN, and live_playlist needs the positive durations to get past `elapsed`.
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

// The loop must not be empty, since its size is a divisor. With segments of 4, 4 and 2 s, elapsed
// 12.5 and a window of 2, the ends are 4, 8, 10 and 14: sequences 1 and 2 are listed and the media
// sequence is 1. Before the first segment is complete, only the header lines come out.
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
  // Taken over the whole loop, not just the listed entries, so the target duration stays constant
  // while the window slides, as HLS requires.
  double target = 0;
  for (const auto& s : loop) {
    target = std::max(target, s.seconds);
  }
  const long n = static_cast<long>(loop.size());
  const long first = listed.empty() ? 0 : listed.front().sequence;
  std::string out = "#EXTM3U\n#EXT-X-VERSION:3\n";
  out += "#EXT-X-TARGETDURATION:" + std::to_string(static_cast<long>(std::ceil(target))) + "\n";
  out += "#EXT-X-MEDIA-SEQUENCE:" + std::to_string(first) + "\n";
  for (const Entry& e : listed) {
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.6f", e.segment->seconds);
    // With three segments in the loop, sequence 7 is pass 2 of the loop's second segment.
    out += std::string("#EXTINF:") + duration + ",\npass-" + std::to_string(e.sequence / n) + "/" +
           e.segment->uri + "\n";
  }
  return out;
}

std::int64_t loop_ticks(const std::vector<LoopSegment>& loop) {
  double seconds = 0;
  for (const auto& s : loop) {
    seconds += s.seconds;
  }
  // Rounding once after the sum keeps the error within half a tick per loop; rounding each segment
  // would add the errors up.
  return std::llround(seconds * 90000);
}

namespace {

constexpr std::size_t kPacket = 188;
constexpr std::int64_t kClockWrap = std::int64_t{1} << 33;

// A PES timestamp: 33 bits spread over five bytes between marker bits; the top four bits of the
// first byte say whether it is a PTS or a DTS and are kept.
void shift_pes_timestamp(unsigned char* p, std::int64_t ticks) {
  std::int64_t t = (std::int64_t{p[0] & 0x0e} << 29) | (std::int64_t{p[1]} << 22) |
                   (std::int64_t{p[2] & 0xfe} << 14) | (std::int64_t{p[3]} << 7) | (p[4] >> 1);
  // `ticks` must not be negative here, which shift_timestamps ensures. From zero, bytes 21 00 01
  // 00 01 moved by 90000 become 21 00 05 BF 21.
  t = (t + ticks) % kClockWrap;
  p[0] = static_cast<unsigned char>((p[0] & 0xf1) | ((t >> 29) & 0x0e));
  p[1] = static_cast<unsigned char>(t >> 22);
  p[2] = static_cast<unsigned char>(((t >> 14) & 0xfe) | 1);
  p[3] = static_cast<unsigned char>(t >> 7);
  p[4] = static_cast<unsigned char>(((t << 1) & 0xfe) | 1);
}

// A PCR: a 33-bit base in the 90 kHz clock, six reserved bits and a 9-bit extension.
void shift_pcr(unsigned char* p, std::int64_t ticks) {
  std::int64_t base = (std::int64_t{p[0]} << 25) | (std::int64_t{p[1]} << 17) |
                      (std::int64_t{p[2]} << 9) | (std::int64_t{p[3]} << 1) | (p[4] >> 7);
  base = (base + ticks) % kClockWrap;
  p[0] = static_cast<unsigned char>(base >> 25);
  p[1] = static_cast<unsigned char>(base >> 17);
  p[2] = static_cast<unsigned char>(base >> 9);
  p[3] = static_cast<unsigned char>(base >> 1);
  // The low seven bits hold the reserved bits and the top of the extension. They and the sixth
  // byte stay as they are, because a shift by whole 90 kHz ticks leaves the extension unchanged.
  p[4] = static_cast<unsigned char>((p[4] & 0x7f) | ((base & 1) << 7));
}

}  // namespace

std::expected<std::string, std::string> shift_timestamps(std::string ts, std::int64_t ticks) {
  if (ts.size() % kPacket != 0) {
    return std::unexpected("not whole transport packets: " + std::to_string(ts.size()) + " bytes");
  }
  ticks = (ticks % kClockWrap + kClockWrap) % kClockWrap;  // a shift back is one forward
  for (std::size_t at = 0; at < ts.size(); at += kPacket) {
    auto* p = reinterpret_cast<unsigned char*>(ts.data() + at);
    if (p[0] != 0x47) {
      return std::unexpected("lost packet sync at byte " + std::to_string(at));
    }
    const bool unit_start = (p[1] & 0x40) != 0;
    const int control = (p[3] >> 4) & 3;
    std::size_t payload = 4;
    // Bit 1 announces an adaptation field and bit 0 a payload. The length byte does not count
    // itself, so the payload begins at 5 + length; a length of 183 fills the packet exactly.
    if (control & 2) {
      const std::size_t length = p[4];
      if (5 + length > kPacket) {
        return std::unexpected("adaptation field overruns the packet at byte " +
                               std::to_string(at));
      }
      // Seven bytes are the flag byte plus the six of the PCR.
      if (length >= 7 && (p[5] & 0x10) != 0) {
        shift_pcr(p + 6, ticks);
      }
      payload = 5 + length;
    }
    // A PES packet starts here: 00 00 01, a stream id, its length, two flag bytes and the header
    // length; then the PTS, and the DTS when both are there.
    if (!(control & 1) || !unit_start || payload + 14 > kPacket) {
      continue;
    }
    unsigned char* pes = p + payload;
    const unsigned id = pes[3];
    // Other stream ids, such as padding, may lack the optional header, and their bytes would be
    // misread as timestamps.
    const bool audio_video_or_private = id == 0xbd || (id >= 0xc0 && id <= 0xef);
    if (pes[0] != 0 || pes[1] != 0 || pes[2] != 1 || !audio_video_or_private) {
      continue;
    }
    const int timestamps = pes[7] >> 6;
    if (timestamps == 2 || timestamps == 3) {
      shift_pes_timestamp(pes + 9, ticks);
    }
    if (timestamps == 3 && payload + 19 <= kPacket) {
      shift_pes_timestamp(pes + 14, ticks);
    }
  }
  return ts;
}

std::expected<std::string, std::string> pass_segment(const std::filesystem::path& folder,
                                                     const std::vector<LoopSegment>& loop,
                                                     long pass, std::string_view uri) {
  // The name must equal a listed URI before any path is built from it. Pass 0 shifts by nothing
  // but still goes through the packet checks.
  const auto listed =
      std::find_if(loop.begin(), loop.end(), [&](const LoopSegment& s) { return s.uri == uri; });
  if (listed == loop.end() || pass < 0) {
    return std::unexpected("not a segment of the loop: pass " + std::to_string(pass) + ", " +
                           std::string(uri));
  }
  std::ifstream in(folder / listed->uri, std::ios::binary);
  if (!in.is_open()) {
    return std::unexpected("cannot read " + (folder / listed->uri).string());
  }
  std::string ts{std::istreambuf_iterator<char>(in), {}};
  return shift_timestamps(std::move(ts), pass * loop_ticks(loop));
}

}  // namespace zarvo::demo
