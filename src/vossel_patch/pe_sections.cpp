#include "vossel_patch/pe_sections.h"

#include <algorithm>
#include <array>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

#include "vossel_patch/patch_write.h"
#include "vossel_patch/pe_headers.h"
#include "vossel_patch/pe_io.h"

namespace gf {
namespace {

constexpr std::array<std::uint8_t, 8> kTdataName{'.', 't', 'd', 'a', 't', 'a', 0, 0};

// Field offsets inside a section header.
constexpr std::size_t kVirtualSize = 8;
constexpr std::size_t kVirtualAddress = 12;
constexpr std::size_t kSizeOfRawData = 16;
constexpr std::size_t kPointerToRawData = 20;
constexpr std::size_t kPointerToRelocations = 24;
constexpr std::size_t kPointerToLinenumbers = 28;
constexpr std::size_t kNumberOfRelocations = 32;
constexpr std::size_t kNumberOfLinenumbers = 34;
constexpr std::size_t kCharacteristics = 36;

// Optional header fields.
constexpr std::size_t kSizeOfImage = 56;
constexpr std::size_t kSizeOfHeaders = 60;

struct SectionPlacement {
  std::uint64_t virtual_size = 0;
  std::uint64_t virtual_address = 0;
  std::uint64_t raw_size = 0;
  std::uint64_t raw_pointer = 0;
};

std::uint64_t align_up(std::uint64_t value, std::uint64_t alignment) {
  return value % alignment == 0 ? value : (value / alignment + 1) * alignment;
}

bool has_tdata(const std::vector<std::uint8_t>& exe, const PeHeaders& h) {
  for (std::size_t i = 0; i < h.section_count; ++i) {
    const auto at = exe.begin() + static_cast<std::ptrdiff_t>(h.section_header_offset(i));
    if (std::equal(kTdataName.begin(), kTdataName.end(), at)) return true;
  }
  return false;
}

Status add_to_u32(std::vector<std::uint8_t>& exe, std::size_t offset, std::uint32_t addend) {
  auto value = pe_read_u32(exe, offset);
  if (!value) return fail(value.error());
  return pe_write_u32(exe, offset, *value + addend);
}

// Makes room for one more section header: inserts `file_alignment` zero bytes at the end of
// the section table and moves SizeOfHeaders and every section's raw data pointer along.
Status insert_header_room(std::vector<std::uint8_t>& exe, const PeHeaders& h) {
  const auto at = exe.begin() + static_cast<std::ptrdiff_t>(h.section_header_offset(h.section_count));
  exe.insert(at, h.file_alignment, std::uint8_t{0});
  if (auto ok = add_to_u32(exe, h.optional_header_offset + kSizeOfHeaders, h.file_alignment); !ok) return ok;
  for (std::size_t i = 0; i < h.section_count; ++i) {
    if (auto ok = add_to_u32(exe, h.section_header_offset(i) + kPointerToRawData, h.file_alignment); !ok) return ok;
  }
  return {};
}

// Where the new section goes: right behind the last section, in memory and on disk.
Result<SectionPlacement> place_after_last(const std::vector<std::uint8_t>& exe, const PeHeaders& h) {
  const std::size_t last = h.section_header_offset(h.section_count - 1);
  auto last_va = pe_read_u32(exe, last + kVirtualAddress);
  auto last_vs = pe_read_u32(exe, last + kVirtualSize);
  auto last_raw_size = pe_read_u32(exe, last + kSizeOfRawData);
  auto last_raw_pointer = pe_read_u32(exe, last + kPointerToRawData);
  for (const auto* field : {&last_va, &last_vs, &last_raw_size, &last_raw_pointer}) {
    if (!*field) return fail(field->error());
  }

  // A file that ends inside its last section's raw data was cut short; padding it with zeros
  // would pass the size checks of every later patch and hide the damage.
  const std::uint64_t last_raw_end = std::uint64_t{*last_raw_pointer} + *last_raw_size;
  if (last_raw_end > exe.size()) return fail(server_patch_too_small(last_raw_end, exe.size()));

  SectionPlacement p;
  p.virtual_size = align_up(kTdataSize, h.section_alignment);
  p.virtual_address = *last_va + align_up(*last_vs, h.section_alignment);
  p.raw_size = align_up(kTdataSize, h.file_alignment);
  p.raw_pointer = *last_raw_pointer + align_up(*last_raw_size, h.file_alignment);
  constexpr std::uint64_t kU32Max = std::numeric_limits<std::uint32_t>::max();
  if (p.virtual_address + p.virtual_size > kU32Max || p.raw_pointer + p.raw_size > kU32Max) {
    return fail("not a valid PE executable (no room for a new section below 4 GiB)");
  }
  return p;
}

Status write_section_header(std::vector<std::uint8_t>& exe, const PeHeaders& h, const SectionPlacement& p) {
  const std::size_t at = h.section_header_offset(h.section_count);
  if (auto ok = pe_check_range(exe, at, kTdataName.size()); !ok) return ok;
  std::copy(kTdataName.begin(), kTdataName.end(), exe.begin() + static_cast<std::ptrdiff_t>(at));
  const std::array<std::pair<std::size_t, std::uint32_t>, 7> fields{{
      {kVirtualSize, static_cast<std::uint32_t>(p.virtual_size)},
      {kVirtualAddress, static_cast<std::uint32_t>(p.virtual_address)},
      {kSizeOfRawData, static_cast<std::uint32_t>(p.raw_size)},
      {kPointerToRawData, static_cast<std::uint32_t>(p.raw_pointer)},
      {kPointerToRelocations, 0},
      {kPointerToLinenumbers, 0},
      {kCharacteristics, kTdataCharacteristics},
  }};
  for (const auto& [field, value] : fields) {
    if (auto ok = pe_write_u32(exe, at + field, value); !ok) return ok;
  }
  if (auto ok = pe_zero_u16(exe, at + kNumberOfRelocations); !ok) return ok;
  return pe_zero_u16(exe, at + kNumberOfLinenumbers);
}

Status append_tdata(std::vector<std::uint8_t>& exe) {
  auto h = parse_pe_headers(exe);
  if (!h) return fail(h.error());
  if (has_tdata(exe, *h)) return {};

  if (h->section_count == 0) return fail("not a valid PE executable (no section to place .tdata after)");
  if (h->section_count == std::numeric_limits<std::uint16_t>::max()) {
    return fail("not a valid PE executable (no room for another section)");
  }
  if (h->section_alignment == 0) return fail("not a valid PE executable (section alignment is 0)");
  if (h->file_alignment == 0) return fail("not a valid PE executable (file alignment is 0)");

  if (h->size_of_headers < h->section_header_offset(h->section_count + 1)) {
    // Inserting fewer bytes than one section header would let the new header overwrite the
    // first section's data.
    if (h->file_alignment < kPeSectionHeaderSize) {
      return fail("not a valid PE executable (file alignment " + std::to_string(h->file_alignment) +
                  " is too small to make room for a section header)");
    }
    if (auto ok = insert_header_room(exe, *h); !ok) return ok;
    h = parse_pe_headers(exe);
    if (!h) return fail(h.error());
  }

  auto placement = place_after_last(exe, *h);
  if (!placement) return fail(placement.error());

  if (auto ok = pe_write_u16(exe, h->pe_offset + 6, static_cast<std::uint16_t>(h->section_count + 1)); !ok) return ok;
  const auto size_of_image = static_cast<std::uint32_t>(placement->virtual_address + placement->virtual_size);
  if (auto ok = pe_write_u32(exe, h->optional_header_offset + kSizeOfImage, size_of_image); !ok) return ok;
  if (auto ok = write_section_header(exe, *h, *placement); !ok) return ok;

  // Anything behind the last section's raw data (appended data) is dropped.
  exe.resize(static_cast<std::size_t>(std::min<std::uint64_t>(exe.size(), placement->raw_pointer)));
  exe.resize(static_cast<std::size_t>(placement->raw_pointer + placement->raw_size), 0);
  return {};
}

}  // namespace

Status add_tdata_section(std::vector<std::uint8_t>& exe) {
  // Huge alignments in a damaged header can ask for more memory than there is.
  try {
    return append_tdata(exe);
  } catch (const std::bad_alloc&) {
    return fail("not enough memory to add the .tdata section");
  } catch (const std::length_error&) {
    return fail("not enough memory to add the .tdata section");
  }
}

}  // namespace gf
