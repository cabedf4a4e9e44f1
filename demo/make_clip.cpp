// Writes a short generated audio clip (16-bit mono WAV): three soft chime notes.
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <numbers>
#include <vector>

namespace {

// Low byte first whatever the host's byte order, as WAV requires: 22050 is 0x5622 and goes out as
// 22 56.
void put16(std::ofstream& out, std::uint16_t v) {
  out.put(char(v & 0xff)).put(char(v >> 8));
}
void put32(std::ofstream& out, std::uint32_t v) {
  put16(out, std::uint16_t(v & 0xffff));
  put16(out, std::uint16_t(v >> 16));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_clip OUT.wav\n";
    return 2;
  }
  constexpr std::uint32_t kRate = 22050;
  constexpr double kNotes[] = {523.25, 659.25, 783.99};
  constexpr double kNoteSeconds = 0.8;
  std::vector<std::int16_t> samples;
  for (const double f : kNotes) {
    const auto n = static_cast<std::size_t>(kRate * kNoteSeconds);
    for (std::size_t i = 0; i < n; ++i) {
      const double t = double(i) / kRate;
      // A linear rise over the first 20 ms, then exponential decay. Starting each note from zero
      // avoids a click; by 0.8 s the level is down to about 9%.
      const double envelope = std::exp(-3.0 * t) * std::min(1.0, t * 50);
      samples.push_back(std::int16_t(9000 * envelope * std::sin(2 * std::numbers::pi * f * t)));
    }
  }
  std::ofstream out(argv[1], std::ios::binary);
  const std::uint32_t bytes = std::uint32_t(samples.size() * 2);
  out.write("RIFF", 4);
  // The RIFF size leaves out its own 8 bytes of the 44-byte header. Three notes of 17640 samples
  // make 105840 data bytes, so 105876 is written here.
  put32(out, 36 + bytes);
  out.write("WAVEfmt ", 8);
  put32(out, 16);
  put16(out, 1);  // PCM
  put16(out, 1);  // mono
  put32(out, kRate);
  put32(out, kRate * 2);
  put16(out, 2);
  put16(out, 16);
  out.write("data", 4);
  put32(out, bytes);
  for (const auto s : samples) {
    put16(out, std::uint16_t(s));
  }
  return out ? 0 : 1;
}
