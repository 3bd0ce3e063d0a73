/*
 * Checks gf::miniz9_deflate in three ways: output for a folder of reference inputs and for a few
 * tiny inputs must match stored streams byte for byte, and generated inputs of up to 5 MiB must
 * inflate back through zlib's raw inflate. The generators are seeded mt19937, so each run
 * compresses the same data. raw_inflate counts a stream that ends before its last byte as a
 * failure, so trailing bytes cannot pass unnoticed.
 */
#include "mpq/miniz9_deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Raw inflate with zlib; fails the test unless the stream ends exactly at
// the end of `packed`.
Bytes raw_inflate(const Bytes& packed, std::size_t expected_size) {
  z_stream zs{};
  // A window-bits value of -15 selects raw deflate, with no zlib header or checksum around the
  // stream.
  EXPECT_EQ(inflateInit2(&zs, -15), Z_OK);
  // One spare byte of room lets an output that is one byte too long finish, so the size difference
  // shows in the comparison.
  Bytes out(expected_size + 1);
  zs.next_in = const_cast<Bytes::value_type*>(packed.data());
  zs.avail_in = static_cast<uInt>(packed.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  // All input and all output space are handed over at once, so a single call with Z_FINISH must
  // reach the end of the stream.
  const int rc = inflate(&zs, Z_FINISH);
  EXPECT_EQ(rc, Z_STREAM_END) << (zs.msg ? zs.msg : "");
  EXPECT_EQ(zs.avail_in, 0u) << "bytes left after the end of the stream";
  out.resize(zs.total_out);
  inflateEnd(&zs);
  return out;
}

std::string first_difference(const Bytes& got, const Bytes& want) {
  // The four-iterator form stops at the end of the shorter range, so the index reported is either
  // the first differing byte or the shorter length.
  const auto [g, w] = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
  return "sizes " + std::to_string(got.size()) + " vs " + std::to_string(want.size()) + ", first difference at byte " +
         std::to_string(g - got.begin());
}

// Every chunk of the reference set, compressed, must come out byte for byte
// as the reference encoder wrote it. Besides the 170 sector-sized chunks the
// folder holds "edge-" vectors from the same encoder, each crafted to sit on
// one of its block, lazy-matching or probing rules (see the folder's README).
TEST(Miniz9Deflate, ReproducesEveryReferenceVector) {
  const auto folder = gf::test::source_dir() / "tests/mpq/data/miniz9";
  std::vector<std::filesystem::path> inputs;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".bin") inputs.push_back(entry.path());
  // The directory order is unspecified, so sorting keeps the order of failures the same from run
  // to run.
  std::sort(inputs.begin(), inputs.end());
  // That is 170 sector-sized chunks plus at least 16 edge vectors.
  ASSERT_GE(inputs.size(), 170u + 16u) << "reference vectors missing in " << folder;

  for (const auto& input : inputs) {
    const Bytes data = gf::test::read_bytes(input);
    const Bytes want = gf::test::read_bytes(input.string() + ".deflate");
    ASSERT_FALSE(want.empty()) << input;
    const Bytes got = gf::miniz9_deflate(data);
    // EXPECT_TRUE on == prints only the short summary, where EXPECT_EQ would dump both whole
    // buffers.
    EXPECT_TRUE(got == want) << input.filename().string() << ": " << first_difference(got, want);
  }
}

TEST(Miniz9Deflate, TinyInputsMatchTheReference) {
  struct Case {
    Bytes input;
    Bytes expected;
  };
  const std::vector<Case> cases{
      {{}, {0x03, 0x00}},
      {bytes_of("a"), {0x4b, 0x04, 0x00}},
      {{0x00}, {0x63, 0x00, 0x00}},
      {{0xff}, {0xfb, 0x0f, 0x00}},
      {bytes_of("abc"), {0x4b, 0x4c, 0x4a, 0x06, 0x00}},
  };
  // Even empty input yields a stream of two bytes.
  for (const auto& c : cases) EXPECT_EQ(gf::miniz9_deflate(c.input), c.expected) << c.input.size() << " bytes";
}

TEST(Miniz9Deflate, EveryOneByteChunkRoundTrips) {
  for (unsigned b = 0; b < 256; ++b) {
    const Bytes data{static_cast<std::uint8_t>(b)};
    EXPECT_EQ(raw_inflate(gf::miniz9_deflate(data), 1), data) << "byte " << b;
  }
}

Bytes random_bytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out(size);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

Bytes words_text(std::size_t size, std::uint32_t seed) {
  static const char* const kWords[] = {"the ", "quest ", "log ", "murloc ", "Stormwind ", "of ", "and ",
                                       "interface\\", "AddOns\\", ".toc\n", "Glimmerfen ", "texture ", "0x1F "};
  std::mt19937 rng(seed);
  Bytes out;
  while (out.size() < size) {
    // Words are chosen uniformly from the thirteen entries, and the final resize may cut the last
    // word in half.
    const std::string_view w = kWords[rng() % std::size(kWords)];
    out.insert(out.end(), w.begin(), w.end());
  }
  out.resize(size);
  return out;
}

// Stretches of noise between repeated and long-run stretches, so that
// blocks end early and stored, fixed and dynamic blocks alternate.
Bytes mixed_bytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out;
  while (out.size() < size) {
    // Each stretch is 1 to 40000 bytes long.
    const std::size_t len = 1 + rng() % 40000;
    switch (rng() % 4) {
      case 0: {
        const Bytes noise = random_bytes(len, static_cast<std::uint32_t>(rng()));
        out.insert(out.end(), noise.begin(), noise.end());
        break;
      }
      case 1:
        out.insert(out.end(), len, static_cast<std::uint8_t>(rng()));
        break;
      case 2: {
        const Bytes text = words_text(len, static_cast<std::uint32_t>(rng()));
        out.insert(out.end(), text.begin(), text.end());
        break;
      }
      default:
        if (out.size() > 300) {
          // With from at most size-259, from+257 stays at most size-2, so every copied byte lies
          // in data already written. At 300 bytes or fewer, this case adds nothing and the loop
          // draws again.
          const std::size_t from = rng() % (out.size() - 258);
          for (std::size_t i = 0; i < len; ++i) out.push_back(out[from + i % 258]);
        }
        break;
    }
  }
  // The last stretch usually overshoots, so the output is cut back to the requested size.
  out.resize(size);
  return out;
}

TEST(Miniz9Deflate, ZlibInflatesLargeInputsBackToTheInput) {
  struct Case {
    const char* name;
    Bytes data;
  };
  const std::vector<Case> cases{
      {"random 64 KiB", random_bytes(64 * 1024, 1)},
      {"random 1 MiB", random_bytes(1 << 20, 2)},
      {"text 64 KiB", words_text(64 * 1024, 3)},
      {"text 3 MiB", words_text(3 << 20, 4)},
      {"zeros 5 MiB", Bytes(5 << 20, 0)},
      {"mixed 64 KiB", mixed_bytes(64 * 1024, 5)},
      {"mixed 4 MiB", mixed_bytes(4 << 20, 6)},
  };
  for (const auto& c : cases) {
    const Bytes packed = gf::miniz9_deflate(c.data);
    EXPECT_TRUE(raw_inflate(packed, c.data.size()) == c.data) << c.name;
  }
}

TEST(Miniz9Deflate, IncompressibleDataGrowsOnlyByStoredBlockHeaders) {
  const Bytes data = random_bytes(64 * 1024, 7);
  const Bytes packed = gf::miniz9_deflate(data);
  // Stored blocks of about 31 KiB cost five bytes each.
  EXPECT_LE(packed.size(), data.size() + 5 * 3);
  EXPECT_TRUE(raw_inflate(packed, data.size()) == data);
}

}  // namespace
