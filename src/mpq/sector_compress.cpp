/*
 * Produces the bytes stored for one sector. pack_sector runs the style's encoder: zlib through
 * per-thread reused deflate streams, or miniz9_deflate wrapped by hand into a zlib stream. It puts
 * the MPQ method byte in front and keeps the result only when it is shorter than the input. A
 * compression failure is never returned to callers; it ends the process.
 */
#include "mpq/sector_compress.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>

#include "mpq/miniz9_deflate.h"

namespace gf {
namespace {

// Writes the message and aborts, so no caller ever receives a partial or missing sector.
[[noreturn]] void compression_did_not_finish(const char* what) {
  std::fprintf(stderr, "fatal: %s did not finish a sector\n", what);
  std::abort();
}

// One deflate stream per setting and thread, reset between uses: a reset stream starts from
// exactly the state a fresh one has, without allocating its window and tables again.
class DeflateStreams {
 public:
  DeflateStreams() = default;
  DeflateStreams(const DeflateStreams&) = delete;
  DeflateStreams& operator=(const DeflateStreams&) = delete;
  ~DeflateStreams() {
    for (auto& slot : slots_)
      if (slot.ready) deflateEnd(&slot.stream);
  }

  // Reuses, after a reset, the stream made for the same level and window bits; otherwise it
  // appends a slot, so a thread holds one stream per pair it has used.
  z_stream& get(int level, int window_bits) {
    for (auto& slot : slots_) {
      if (slot.ready && slot.level == level && slot.window_bits == window_bits) {
        if (deflateReset(&slot.stream) != Z_OK) compression_did_not_finish("zlib deflateReset");
        return slot.stream;
      }
    }
    Slot& slot = slots_.emplace_back();
    if (deflateInit2(&slot.stream, level, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      compression_did_not_finish("zlib deflateInit2");
    slot.ready = true;
    slot.level = level;
    slot.window_bits = window_bits;
    return slot.stream;
  }

 private:
  struct Slot {
    z_stream stream{};
    bool ready = false;
    int level = 0;
    int window_bits = 0;
  };
  std::deque<Slot> slots_;  // z_stream must not move once initialised
};

// Deflates `bytes` into a zlib stream written after `prefix` bytes of `out` (left untouched).
void zlib_compress_after(std::vector<std::uint8_t>& out, std::size_t prefix, std::span<const std::uint8_t> bytes,
                         int level, int window_bits) {
  // zlib counts room in 32 bits; a chunk near 4 GiB still fits its worst-case expansion.
  const std::size_t room = std::min<std::size_t>(bytes.size() + bytes.size() / 2 + 32, UINT32_MAX);
  // One Z_FINISH call must end the stream, so the room is sized beforehand: a 4096-byte chunk gets
  // 4096 + 2048 + 32 = 6176 bytes, and anything short of Z_STREAM_END aborts.
  out.resize(prefix + room);
  thread_local DeflateStreams streams;
  z_stream& stream = streams.get(level, window_bits);
  // zlib never writes through next_in; its interface just predates const.
  stream.next_in = const_cast<Bytef*>(bytes.data());
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = out.data() + prefix;
  stream.avail_out = static_cast<uInt>(room);
  const int status = deflate(&stream, Z_FINISH);
  if (status != Z_STREAM_END) compression_did_not_finish("zlib deflate");
  // deflateReset and deflateInit2 both zero total_out, so it counts only this call's output.
  out.resize(prefix + stream.total_out);
}

void append_big_endian(std::vector<std::uint8_t>& out, std::uint32_t value) {
  // Most significant byte first: 0x01020304 gives 01 02 03 04, the byte order of a zlib stream's
  // Adler-32 trailer.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The result is the method byte, two fixed bytes, the DEFLATE data and the Adler-32 of the
// uncompressed chunk; adler32(0, nullptr, 0) supplies zlib's starting checksum value.
std::vector<std::uint8_t> miniz9_candidate(std::span<const std::uint8_t> chunk) {
  const std::vector<std::uint8_t> deflated = miniz9_deflate(chunk);
  std::vector<std::uint8_t> candidate;
  candidate.reserve(3 + deflated.size() + 4);
  candidate.push_back(kMpqCompressionZlib);
  candidate.push_back(0x78);
  candidate.push_back(0x01);
  candidate.insert(candidate.end(), deflated.begin(), deflated.end());
  append_big_endian(candidate,
                    static_cast<std::uint32_t>(adler32(adler32(0, nullptr, 0), chunk.data(),
                                                       static_cast<uInt>(chunk.size()))));
  return candidate;
}

std::vector<std::uint8_t> zlib_candidate(std::span<const std::uint8_t> chunk, int level, int window_bits) {
  std::vector<std::uint8_t> candidate;
  // One byte is left in front for the method byte, which is filled in after compression has sized
  // the vector.
  zlib_compress_after(candidate, 1, chunk, level, window_bits);
  candidate[0] = kMpqCompressionZlib;
  return candidate;
}

}  // namespace

// Trace: 0 to 512 bytes give 9, 513 gives 10, 16384 gives 14, and 16385 or more give 15.
int z6_window_bits(std::size_t chunk_length) {
  int bits = 9;
  std::size_t limit = 512;
  while (bits < 15 && chunk_length > limit) {
    ++bits;
    limit *= 2;
  }
  return bits;
}

std::vector<std::uint8_t> zlib_compress(std::span<const std::uint8_t> bytes, int level, int window_bits) {
  std::vector<std::uint8_t> out;
  zlib_compress_after(out, 0, bytes, level, window_bits);
  return out;
}

std::vector<std::uint8_t> pack_sector(std::span<const std::uint8_t> chunk, CompressionStyle style) {
  std::vector<std::uint8_t> candidate;
  switch (style) {
    case CompressionStyle::Z6:
      candidate = zlib_candidate(chunk, 6, z6_window_bits(chunk.size()));
      break;
    case CompressionStyle::Zlib1:
      candidate = zlib_candidate(chunk, 1, 15);
      break;
    case CompressionStyle::Miniz9:
      candidate = miniz9_candidate(chunk);
      break;
    case CompressionStyle::Raw:
      break;
  }
  // The candidate's size includes the method byte, so a 4096-byte chunk whose candidate is also
  // 4096 bytes is stored raw; Raw always ends here with a copy of the chunk.
  if (style != CompressionStyle::Raw && candidate.size() < chunk.size()) return candidate;
  return {chunk.begin(), chunk.end()};
}

}  // namespace gf
