/*
 * Checks the MPQ crypt table, name hashing, block cipher and file-key derivation, partly against
 * fixed values and partly against StormLib's own functions, which are linked from libstorm and
 * declared by hand above. Tests on the StormOracle fixture compare each gf result with the
 * StormLib call on the same input, and tests without it use gf code alone. Random inputs come from
 * seeded mt19937 generators, so every run checks the same bytes.
 */
#include "mpq/mpq_crypt.h"
#include "support/mpq_crypt_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

// StormLib's own primitives, exported by libstorm but not declared in its public header.
// StormLib passes the hash type as the offset of its table row (type x 0x100).
unsigned int HashString(const char* name, unsigned int hash_row_offset);
void EncryptMpqBlock(void* data, unsigned int length, unsigned int key);
void DecryptMpqBlock(void* data, unsigned int length, unsigned int key);
unsigned int DecryptFileKey(const char* name, unsigned long long mpq_pos, unsigned int file_size, unsigned int flags);
void InitializeMpqCryptography();

namespace gf {
namespace {

using test::crypt_table;

class StormOracle : public ::testing::Test {
 protected:
  // Runs once before the first test of this fixture, so StormLib's cryptography is set up before
  // any oracle test calls its primitives.
  static void SetUpTestSuite() { InitializeMpqCryptography(); }
};

// Each byte is the low 8 bits of one draw, so a given seed always yields the same bytes.
std::vector<std::uint8_t> random_bytes(std::mt19937& rng, std::size_t n) {
  std::vector<std::uint8_t> out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

TEST(MpqCryptTable, PublishedValues) {
  // The start of the published table's first row.
  const std::uint32_t row0[] = {0x55C636E2, 0x02BE0170, 0x584B71D4, 0x2984F00E, 0xB682C809};
  // Only the first five entries of the first row are compared against the literal values.
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(crypt_table()[i], row0[i]) << i;
  // Built the same wherever it is built.
  EXPECT_EQ(MpqCryptTable().entries, crypt_table().entries);
}

TEST(MpqHash, KnownKeys) {
  // The table keys are the hashes of "(hash table)" and "(block table)" under the file-key type,
  // and the key helpers below must return the same values.
  EXPECT_EQ(mpq_hash_string(crypt_table(), "(hash table)", kMpqHashFileKey), 0xC3AF3770u);
  EXPECT_EQ(mpq_hash_string(crypt_table(), "(block table)", kMpqHashFileKey), 0xEC83B3A3u);
  EXPECT_EQ(mpq_hash_table_key(crypt_table()), 0xC3AF3770u);
  EXPECT_EQ(mpq_block_table_key(crypt_table()), 0xEC83B3A3u);
}

TEST(MpqHash, EmptyNameIsTheSeedForEveryType) {
  // An empty name leaves the hash at its starting value, so all four types agree.
  for (unsigned type = 0; type < 4; ++type) EXPECT_EQ(mpq_hash_string(crypt_table(), "", type), 0x7FED7FEDu) << type;
}

TEST(MpqHash, CaseAndSlashDoNotMatterButNonAsciiDoes) {
  for (unsigned type = 0; type < 4; ++type) {
    const auto h = mpq_hash_string(crypt_table(), "Interface\\Glues\\Models\\UI.m2", type);
    EXPECT_EQ(mpq_hash_string(crypt_table(), "INTERFACE\\gLUES\\models\\ui.M2", type), h) << type;
    EXPECT_EQ(mpq_hash_string(crypt_table(), "Interface/Glues/Models/UI.m2", type), h) << type;
    EXPECT_NE(mpq_hash_string(crypt_table(), "Interface\\Glues\\Models\\UJ.m2", type), h) << type;
    // These names differ only by 0x20 in their last byte, the same gap as ASCII case, yet the
    // hashes must differ because bytes above 0x7F are not case-folded.
    EXPECT_NE(mpq_hash_string(crypt_table(), "caf\xC3\xA9", type), mpq_hash_string(crypt_table(), "caf\xC3\x89", type)) << type;
  }
}

TEST_F(StormOracle, HashMatchesStormLib) {
  const std::vector<std::string> names = {
      "(listfile)", "(attributes)", "Interface\\FrameXML\\UIParent.lua", "World\\Maps\\Azeroth\\Azeroth_32_48.adt",
      "lower/case/with/slash.txt", "caf\xC3\xA9\\Stra\xC3\x9F" "e.blp", "x", std::string(300, 'q')};
  for (const auto& name : names) {
    for (unsigned type = 0; type < 4; ++type)
      EXPECT_EQ(mpq_hash_string(crypt_table(), name, type), HashString(name.c_str(), type * 0x100)) << name << " type " << type;
  }
}

TEST_F(StormOracle, CipherMatchesStormLib) {
  std::mt19937 rng(1234);
  // The lengths include empty input and 4100, which is 1025 whole words; the keys include 0 and
  // all ones.
  for (std::size_t len : {0u, 4u, 8u, 64u, 4096u, 4100u}) {
    for (std::uint32_t key : {0u, 1u, 0xFFFFFFFFu, 0xC3AF3770u, 0x12345678u}) {
      const auto plain = random_bytes(rng, len);
      const auto ours = mpq_encrypt(crypt_table(), plain, key);
      auto theirs = plain;
      // StormLib encrypts in place, so it works on a copy, and then each side must decrypt the
      // other's output.
      EncryptMpqBlock(theirs.data(), static_cast<unsigned>(theirs.size()), key);
      EXPECT_EQ(ours, theirs) << len << " " << key;
      auto back = ours;
      DecryptMpqBlock(back.data(), static_cast<unsigned>(back.size()), key);
      EXPECT_EQ(back, plain);
      EXPECT_EQ(mpq_decrypt(crypt_table(), theirs, key), plain);
    }
  }
}

TEST_F(StormOracle, FileKeyMatchesStormLib) {
  struct Case {
    const char* name;
    std::uint32_t flags;
    std::uint32_t pos;
    std::uint32_t size;
  };
  // A position of 0xFFFFFFF0 makes the adjusted key wrap past 2^32 when the position is added.
  const Case cases[] = {
      {"Data\\Sub\\file.txt", 0, 0x20, 0x1000},
      {"file.txt", 0, 0x1234, 7},
      {"Data\\Sub\\file.txt", kMpqFlagFixKey, 0x20, 0x1000},
      {"deep\\er\\name.dbc", kMpqFlagFixKey | 0x00010000, 0xFFFFFFF0, 0xABCDEF},
  };
  for (const auto& c : cases) {
    // StormLib's flag names: 0x00010000 encrypted, 0x00020000 key adjusted.
    EXPECT_EQ(mpq_file_key(crypt_table(), c.name, c.flags | 0x00010000, c.pos, c.size),
              DecryptFileKey(c.name, c.pos, c.size, c.flags | 0x00010000))
        << c.name;
  }
}

TEST(MpqFileKey, PlainNameAndAdjustment) {
  const auto plain = mpq_hash_string(crypt_table(), "file.txt", kMpqHashFileKey);
  // Only the part after the last backslash feeds the key, so the path before it does not matter.
  EXPECT_EQ(mpq_file_key(crypt_table(), "Data\\Sub\\file.txt", 0, 0x20, 0x1000), plain);
  EXPECT_EQ(mpq_file_key(crypt_table(), "file.txt", 0, 0x20, 0x1000), plain);
  // With the fix-key flag the key becomes (plain + position) ^ size, here (plain + 0x20) ^ 0x1000.
  EXPECT_EQ(mpq_file_key(crypt_table(), "Data\\Sub\\file.txt", kMpqFlagFixKey, 0x20, 0x1000), (plain + 0x20) ^ 0x1000);
  // Key arithmetic wraps modulo 2^32.
  EXPECT_EQ(mpq_file_key(crypt_table(), "file.txt", kMpqFlagFixKey, 0xFFFFFFFF, 0), plain - 1);
  // Both wrap: 0xFFFFFFFF plus sector index 2 gives 1.
  EXPECT_EQ(mpq_offset_table_key(0), 0xFFFFFFFFu);
  EXPECT_EQ(mpq_sector_key(0xFFFFFFFF, 2), 1u);
}

// The cipher works on whole 32-bit words, so the last 1-3 bytes, and any input shorter than 4
// bytes, come back unchanged.
TEST(MpqCipher, TailAndShortInputsStayUnchanged) {
  const std::vector<std::uint8_t> seven = {1, 2, 3, 4, 5, 6, 7};
  const auto enc = mpq_encrypt(crypt_table(), seven, 0xDEADBEEF);
  ASSERT_EQ(enc.size(), 7u);
  EXPECT_NE(std::vector<std::uint8_t>(enc.begin(), enc.begin() + 4), std::vector<std::uint8_t>(seven.begin(), seven.begin() + 4));
  EXPECT_EQ(std::vector<std::uint8_t>(enc.begin() + 4, enc.end()), std::vector<std::uint8_t>(seven.begin() + 4, seven.end()));
  for (std::size_t n = 0; n < 4; ++n) {
    const std::vector<std::uint8_t> small(seven.begin(), seven.begin() + static_cast<long>(n));
    EXPECT_EQ(mpq_encrypt(crypt_table(), small, 0xDEADBEEF), small);
    EXPECT_EQ(mpq_decrypt(crypt_table(), small, 0xDEADBEEF), small);
  }
}

TEST(MpqCipher, RoundTripAnyLengthAndKey) {
  std::mt19937 rng(99);
  for (std::uint32_t key : {0u, 0xFFFFFFFFu, 0x7FED7FEDu}) {
    for (std::size_t len = 0; len < 40; ++len) {
      const auto plain = random_bytes(rng, len);
      const auto enc = mpq_encrypt(crypt_table(), plain, key);
      EXPECT_EQ(mpq_decrypt(crypt_table(), enc, key), plain) << len;
      if (len >= 4) {
        // With at least one whole word encrypted, the output must differ from these seeded inputs.
        EXPECT_NE(enc, plain) << len;
      }
    }
  }
}

}  // namespace
}  // namespace gf
