/*
 * Builds the encryption table and implements the name hash, the word cipher and the key rules on
 * top of them. Every call reads the same constant table; table keys hash fixed names, and file
 * keys hash plain names, which the sector and offset-table keys then offset.
 */
#include "mpq/mpq_crypt.h"

#include "common/bytes.h"

namespace gf {

// Each entry joins two consecutive 16-bit outputs of one linear congruential sequence, high half
// first; the outer loop walks columns, filling entry i of rows 0 to 4 before i + 1.
MpqCryptTable::MpqCryptTable() {
  std::uint32_t seed = 0x00100001;
  for (std::size_t i = 0; i < 256; ++i) {
    for (std::size_t k = 0; k < 5; ++k) {
      seed = (seed * 125 + 3) % 0x2AAAAB;
      const std::uint32_t high = seed & 0xFFFF;
      seed = (seed * 125 + 3) % 0x2AAAAB;
      const std::uint32_t low = seed & 0xFFFF;
      entries[k * 256 + i] = (high << 16) | low;
    }
  }
}

std::uint32_t mpq_hash_string(const MpqCryptTable& table, std::string_view name, unsigned hash_type) {
  std::uint32_t seed1 = 0x7FED7FED;
  std::uint32_t seed2 = 0xEEEEEEEE;
  for (const char ch : name) {
    std::uint32_t c = static_cast<unsigned char>(ch);
    if (c == '/') c = '\\';
    // Clearing bit 0x20 turns a lower-case ASCII letter into upper case; other bytes keep their
    // value.
    if (c >= 'a' && c <= 'z') c ^= 0x20;
    // hash_type & 3 picks a row (type 3 reads entries 768-1023), and the byte indexes it.
    seed1 = table[(hash_type & 3) * 256 + c] ^ (seed1 + seed2);
    seed2 = c + seed1 + seed2 + (seed2 << 5) + 3;
  }
  return seed1;
}

namespace {

// The two directions differ only in which word (input or output) is the plaintext that
// feeds the running state.
std::vector<std::uint8_t> transform(const MpqCryptTable& table, std::span<const std::uint8_t> data,
                                    std::uint32_t key, bool encrypting) {
  std::vector<std::uint8_t> out(data.begin(), data.end());
  std::uint32_t k = key;
  std::uint32_t s = 0xEEEEEEEE;
  const std::size_t words = data.size() / 4;
  // The count rounds down: of 10 bytes, two words change and the last two keep their copied
  // values.
  for (std::size_t i = 0; i < words; ++i) {
    const std::uint32_t w = load_le32(data.data() + i * 4);
    s += table[0x400 + (k & 0xFF)];
    const std::uint32_t o = w ^ (k + s);
    k = ((~k << 21) + 0x11111111) | (k >> 11);
    const std::uint32_t plain = encrypting ? w : o;
    s = plain + s + (s << 5) + 3;
    store_le32(out.data() + i * 4, o);
  }
  return out;
}

}  // namespace

std::vector<std::uint8_t> mpq_encrypt(const MpqCryptTable& table, std::span<const std::uint8_t> data,
                                      std::uint32_t key) {
  return transform(table, data, key, true);
}

std::vector<std::uint8_t> mpq_decrypt(const MpqCryptTable& table, std::span<const std::uint8_t> data,
                                      std::uint32_t key) {
  return transform(table, data, key, false);
}

std::uint32_t mpq_hash_table_key(const MpqCryptTable& table) {
  return mpq_hash_string(table, "(hash table)", kMpqHashFileKey);
}

std::uint32_t mpq_block_table_key(const MpqCryptTable& table) {
  return mpq_hash_string(table, "(block table)", kMpqHashFileKey);
}

std::uint32_t mpq_file_key(const MpqCryptTable& table, std::string_view name, std::uint32_t flags,
                           std::uint32_t file_position, std::uint32_t unpacked_size) {
  // Only '\' splits here; a '/' stays part of the plain name, so a\b.txt is keyed as b.txt.
  const auto slash = name.rfind('\\');
  const std::string_view plain = slash == std::string_view::npos ? name : name.substr(slash + 1);
  std::uint32_t key = mpq_hash_string(table, plain, kMpqHashFileKey);
  // 32-bit arithmetic, so a large position wraps.
  if (flags & kMpqFlagFixKey) key = (key + file_position) ^ unpacked_size;
  return key;
}

}  // namespace gf
