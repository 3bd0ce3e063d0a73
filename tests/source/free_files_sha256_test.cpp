/*
 * Checks the streaming SHA-256 hasher. It compares the lowercase hex digests of empty input and of
 * "abc" with fixed strings. It also checks that many update calls give the same digest as one, and
 * that finish_hex starts the state over.
 */
#include <gtest/gtest.h>

#include "source/sha256.h"

namespace gf {
namespace {

std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(Sha256, KnownDigestsInLowerCaseHex) {
  Sha256 empty;
  EXPECT_EQ(empty.finish_hex(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  Sha256 abc;
  abc.update(bytes_of("abc"));
  EXPECT_EQ(abc.finish_hex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Sha256, ChunkByChunkEqualsAllAtOnceAndStartsOverAfterFinish) {
  std::string data(1000003, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31 + 7);
  Sha256 whole;
  whole.update(bytes_of(data));
  const auto expected = whole.finish_hex();

  Sha256 chunked;
  // 1000003 bytes in chunks of 65537 give 15 full chunks and a last one of 16948 bytes, which
  // substr clamps. 65537 is one more than a multiple of the 64-byte block, so chunk ends fall
  // inside blocks.
  for (std::size_t off = 0; off < data.size(); off += 65537) {
    chunked.update(bytes_of(std::string_view(data).substr(off, 65537)));
  }
  EXPECT_EQ(chunked.finish_hex(), expected);
  // After finish, the same object must hash "abc" exactly as a fresh one does, so no earlier bytes
  // may linger.
  chunked.update(bytes_of("abc"));
  EXPECT_EQ(chunked.finish_hex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace gf
