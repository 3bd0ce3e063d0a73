#pragma once
// The header facts of a 32-bit PE executable that the server patch works with.
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/result.h"

namespace gf {

// Size of one section header record.
inline constexpr std::size_t kPeSectionHeaderSize = 40;

// Field offsets inside a section header.
inline constexpr std::size_t kPeSectionVirtualSize = 8;
inline constexpr std::size_t kPeSectionVirtualAddress = 12;
inline constexpr std::size_t kPeSectionSizeOfRawData = 16;
inline constexpr std::size_t kPeSectionPointerToRawData = 20;
inline constexpr std::size_t kPeSectionPointerToRelocations = 24;
inline constexpr std::size_t kPeSectionPointerToLinenumbers = 28;
inline constexpr std::size_t kPeSectionNumberOfRelocations = 32;
inline constexpr std::size_t kPeSectionNumberOfLinenumbers = 34;
inline constexpr std::size_t kPeSectionCharacteristics = 36;

struct PeHeaders {
  std::size_t pe_offset = 0;               // where "PE\0\0" stands (the u32 at 0x3C)
  std::size_t section_count = 0;           // NumberOfSections
  std::size_t section_table_offset = 0;    // optional header + SizeOfOptionalHeader
  std::size_t optional_header_offset = 0;  // pe_offset + 24
  std::uint32_t section_alignment = 0;
  std::uint32_t file_alignment = 0;
  std::uint32_t size_of_headers = 0;

  std::size_t section_header_offset(std::size_t index) const {
    return section_table_offset + kPeSectionHeaderSize * index;
  }
};

// Reads the headers; the section table is known to lie inside the buffer on success.
Result<PeHeaders> parse_pe_headers(std::span<const std::uint8_t> exe);

}  // namespace gf
