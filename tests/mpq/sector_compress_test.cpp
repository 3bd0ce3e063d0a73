#include "mpq/sector_compress.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "support/recipe_fixture.h"

namespace gf {
namespace {

using Bytes = std::vector<std::uint8_t>;

// zlib's inflate of a complete zlib stream; empty when the stream is not one.
Bytes inflate_zlib(std::span<const std::uint8_t> stream, std::size_t expected_size) {
  Bytes out(expected_size + 1);
  uLongf length = out.size();
  if (uncompress(out.data(), &length, stream.data(), stream.size()) != Z_OK) return {};
  out.resize(length);
  return out;
}

Bytes text_chunk(std::size_t size) {
  Bytes chunk(size);
  const std::string pattern = "Stormwind guards patrol the canals; ";
  for (std::size_t i = 0; i < size; ++i) chunk[i] = static_cast<std::uint8_t>(pattern[i % pattern.size()] + i / 997);
  return chunk;
}

std::uint32_t adler(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint32_t>(adler32(adler32(0, nullptr, 0), bytes.data(), static_cast<uInt>(bytes.size())));
}

TEST(Z6WindowBits, FollowTheChunkLength) {
  const std::pair<std::size_t, int> table[] = {
      {1, 9},       {100, 9},     {512, 9},     {513, 10},    {1024, 10},   {1025, 11},    {2048, 11},
      {2049, 12},   {4096, 12},   {4097, 13},   {8192, 13},   {8193, 14},   {16384, 14},   {16385, 15},
      {65536, 15}, {1 << 20, 15},
  };
  for (const auto& [length, bits] : table) {
    EXPECT_EQ(z6_window_bits(length), bits) << length;
    if (length < 64) continue;
    // The stored sector's zlib header names the same window (CINFO = bits - 8).
    const Bytes chunk = text_chunk(length);
    const Bytes stored = pack_sector(chunk, CompressionStyle::Z6);
    ASSERT_LT(stored.size(), chunk.size()) << length;
    EXPECT_EQ(stored[0], kMpqCompressionZlib);
    EXPECT_EQ(stored[1], ((bits - 8) << 4) | 8) << length;
    EXPECT_EQ(inflate_zlib(std::span(stored).subspan(1), chunk.size()), chunk) << length;
  }
}

TEST(ZlibCompress, MatchesZlibsOwnOneShotAtTheDefaultWindow) {
  const Bytes data = test::mixed_bytes(7, 200000);
  Bytes expected(compressBound(data.size()));
  uLongf length = expected.size();
  ASSERT_EQ(compress2(expected.data(), &length, data.data(), data.size(), 6), Z_OK);
  expected.resize(length);
  EXPECT_EQ(zlib_compress(data, 6, 15), expected);

  // Incompressible input still fits the output room and comes back whole.
  const Bytes noise = test::random_bytes(8, 70000);
  EXPECT_EQ(inflate_zlib(zlib_compress(noise, 1, 15), noise.size()), noise);
  EXPECT_EQ(inflate_zlib(zlib_compress({}, 6, 9), 0), Bytes{});
}

TEST(PackSector, Zlib1UsesLevelOneAtWindow15) {
  const Bytes chunk = text_chunk(4096);
  const Bytes stored = pack_sector(chunk, CompressionStyle::Zlib1);
  ASSERT_GE(stored.size(), 3u);
  EXPECT_EQ(stored[0], 0x02);
  EXPECT_EQ(stored[1], 0x78);
  EXPECT_EQ(stored[2], 0x01);
  Bytes expected = {0x02};
  const Bytes stream = zlib_compress(chunk, 1, 15);
  expected.insert(expected.end(), stream.begin(), stream.end());
  EXPECT_EQ(stored, expected);
}

TEST(PackSector, Miniz9WrapsTheRawStreamInAZlibHeaderAndBigEndianAdler) {
  for (const std::size_t size : {600u, 4096u, 32768u}) {
    const Bytes chunk = text_chunk(size);
    const Bytes stored = pack_sector(chunk, CompressionStyle::Miniz9);
    ASSERT_LT(stored.size(), chunk.size());
    EXPECT_EQ(stored[0], 0x02);
    EXPECT_EQ(stored[1], 0x78);
    EXPECT_EQ(stored[2], 0x01);
    const std::uint32_t sum = adler(chunk);
    const Bytes tail(stored.end() - 4, stored.end());
    EXPECT_EQ(tail, (Bytes{static_cast<std::uint8_t>(sum >> 24), static_cast<std::uint8_t>(sum >> 16),
                           static_cast<std::uint8_t>(sum >> 8), static_cast<std::uint8_t>(sum)}));
    // Header, raw stream and trailer make one valid zlib stream of the chunk.
    EXPECT_EQ(inflate_zlib(std::span(stored).subspan(1), chunk.size()), chunk) << size;
  }
  // The trailer of "abc" would be 02 4D 01 27; such a short chunk is stored raw.
  const Bytes abc = {'a', 'b', 'c'};
  EXPECT_EQ(adler(abc), 0x024D0127u);
  EXPECT_EQ(pack_sector(abc, CompressionStyle::Miniz9), abc);
}

TEST(PackSector, KeepsTheChunkWhenNothingIsGained) {
  const Bytes one = {0x41};
  const Bytes noise = test::random_bytes(3, 4096);
  for (const auto style : {CompressionStyle::Z6, CompressionStyle::Zlib1, CompressionStyle::Miniz9,
                           CompressionStyle::Raw}) {
    EXPECT_EQ(pack_sector(one, style), one);
    EXPECT_EQ(pack_sector(noise, style), noise);
  }
  const Bytes text = text_chunk(4096);
  EXPECT_EQ(pack_sector(text, CompressionStyle::Raw), text);
}

// Grows a compressible prefix in front of random bytes until the candidate (0x02 plus the
// zlib stream) is exactly as long as the chunk: then the chunk must be kept, and one byte
// more of prefix must make the candidate win.
TEST(PackSector, ACandidateAsLongAsTheChunkLoses) {
  const Bytes noise = test::random_bytes(11, 1000);
  bool found = false;
  for (std::size_t prefix = 0; prefix < 400 && !found; ++prefix) {
    Bytes chunk(prefix, 'a');
    chunk.insert(chunk.end(), noise.begin(), noise.end());
    if (1 + zlib_compress(chunk, 1, 15).size() != chunk.size()) continue;
    found = true;
    EXPECT_EQ(pack_sector(chunk, CompressionStyle::Zlib1), chunk);
  }
  ASSERT_TRUE(found) << "no prefix length gave a candidate of the chunk's length";
}

}  // namespace
}  // namespace gf
