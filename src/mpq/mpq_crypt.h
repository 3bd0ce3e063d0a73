#pragma once
// The three primitives of the MPQ format: the encryption table, the name hash and the
// word cipher, plus the rules that derive the keys of the tables, files and sectors.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace gf {

// The published 1280-entry table: rows 0-3 feed the four hash types, row 4 the cipher.
struct MpqCryptTable {
  std::array<std::uint32_t, 0x500> entries{};

  MpqCryptTable();
  std::uint32_t operator[](std::size_t index) const { return entries[index]; }
};

// Hash types of `mpq_hash_string`.
inline constexpr unsigned kMpqHashTableIndex = 0;
inline constexpr unsigned kMpqHashNameA = 1;
inline constexpr unsigned kMpqHashNameB = 2;
inline constexpr unsigned kMpqHashFileKey = 3;

// Block flag that mixes the block's position and size into its file key.
inline constexpr std::uint32_t kMpqFlagFixKey = 0x00020000;

// Hash of a name (UTF-8 bytes); '/' counts as '\' and ASCII letters ignore case.
std::uint32_t mpq_hash_string(const MpqCryptTable& table, std::string_view name, unsigned hash_type);

// Whole little-endian words are transformed; a tail of 1 to 3 bytes is copied unchanged.
std::vector<std::uint8_t> mpq_encrypt(const MpqCryptTable& table, std::span<const std::uint8_t> data,
                                      std::uint32_t key);
std::vector<std::uint8_t> mpq_decrypt(const MpqCryptTable& table, std::span<const std::uint8_t> data,
                                      std::uint32_t key);

// The same, on the bytes where they lie.
void mpq_encrypt_in_place(const MpqCryptTable& table, std::span<std::uint8_t> data, std::uint32_t key);
void mpq_decrypt_in_place(const MpqCryptTable& table, std::span<std::uint8_t> data, std::uint32_t key);

std::uint32_t mpq_hash_table_key(const MpqCryptTable& table);
std::uint32_t mpq_block_table_key(const MpqCryptTable& table);

// Key of a file: the hash of its plain name (after the last '\'), adjusted by position and
// size when `flags` holds kMpqFlagFixKey.
std::uint32_t mpq_file_key(const MpqCryptTable& table, std::string_view name, std::uint32_t flags,
                           std::uint32_t file_position, std::uint32_t unpacked_size);

// Sector i is encrypted with file key + i; the sector offset table with file key - 1.
inline std::uint32_t mpq_sector_key(std::uint32_t file_key, std::uint32_t sector_index) {
  return file_key + sector_index;
}
inline std::uint32_t mpq_offset_table_key(std::uint32_t file_key) { return file_key - 1; }

}  // namespace gf
