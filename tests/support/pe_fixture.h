#pragma once
// A synthetic 32-bit PE executable laid out like the unpatched 1.12.1 client: the PE file
// header's Characteristics word at 0x126, the last section's raw data ending at 0x48E000, and
// every byte patched by the server patch or the tweaks lying inside the file. Section data is
// filled with a fixed pseudo-random pattern, so a test can tell written bytes from untouched ones.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace gf::test {

// Where the "PE\0\0" signature stands (the u32 at 0x3C).
inline constexpr std::size_t kClientPeOffset = 0x110;
// Start of the section table: signature, 20-byte file header, 224-byte optional header.
inline constexpr std::size_t kClientSectionTable = kClientPeOffset + 24 + 0xE0;
// Where section header `index` starts (40 bytes each).
inline constexpr std::size_t client_section_header(std::size_t index) { return kClientSectionTable + 40 * index; }
inline constexpr std::uint32_t kClientSectionAlignment = 0x1000;
inline constexpr std::uint32_t kClientFileAlignment = 0x200;
inline constexpr std::uint32_t kClientSizeOfHeaders = 0x400;
// The file's length: the end of the last section's raw data.
inline constexpr std::size_t kClientPeSize = 0x48E000;
// The PE file header's Characteristics of the client (no large-address-aware bit).
inline constexpr std::uint16_t kClientCharacteristics = 0x010F;

// Number of section headers of the fixture: 4 when the headers keep room for one more,
// 12 (which fill SizeOfHeaders) when they do not.
std::size_t client_section_count(bool room_for_section);

// The executable's bytes.
std::vector<std::uint8_t> make_client_pe(bool room_for_section = true);

// Bytes written as hexadecimal pairs separated by spaces ("EB 19").
std::vector<std::uint8_t> hex_bytes(std::string_view hex);

// `count` bytes of `exe` from `offset` (fewer when the buffer ends before).
std::vector<std::uint8_t> bytes_at(const std::vector<std::uint8_t>& exe, std::size_t offset, std::size_t count);

}  // namespace gf::test
