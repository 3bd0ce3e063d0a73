#include "vossel_patch/pe_sections.h"

#include <algorithm>
#include <array>
#include <limits>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "vossel_patch/patch_write.h"
#include "vossel_patch/pe_headers.h"
#include "vossel_patch/pe_io.h"

namespace gf {
namespace {

constexpr std::array<std::uint8_t, 8> kTdataName{'.', 't', 'd', 'a', 't', 'a', 0, 0};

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

constexpr std::uint64_t kU32Max = std::numeric_limits<std::uint32_t>::max();

// Everything that adding the section changes, worked out from the untouched buffer so that a
// damaged header is refused before a byte is inserted or the buffer grows.
struct TdataPlan {
  std::uint32_t header_room = 0;  // zero bytes inserted after the section table
  std::vector<std::uint32_t> moved_raw_pointers;  // every PointerToRawData after the insertion
  std::uint32_t moved_size_of_headers = 0;
  SectionPlacement placement;
};

struct RawRange {
  std::uint64_t pointer = 0;
  std::uint64_t size = 0;
};

bool valid_file_alignment(std::uint32_t alignment) {
  return alignment >= 512 && alignment <= 0x10000 && (alignment & (alignment - 1)) == 0;
}

// Each section's raw data as it lies once the header room is inserted. The sums are taken in
// 64 bits: a pointer near 4 GiB must not wrap to the start of the file.
Result<std::vector<RawRange>> moved_raw_ranges(std::span<const std::uint8_t> exe, const PeHeaders& h,
                                               std::uint32_t room) {
  std::vector<RawRange> ranges;
  for (std::size_t i = 0; i < h.section_count; ++i) {
    auto pointer = pe_read_u32(exe, h.section_header_offset(i) + kPeSectionPointerToRawData);
    if (!pointer) return fail(pointer.error());
    auto size = pe_read_u32(exe, h.section_header_offset(i) + kPeSectionSizeOfRawData);
    if (!size) return fail(size.error());
    const std::uint64_t moved = std::uint64_t{*pointer} + room;
    if (moved > kU32Max) {
      return fail("not a valid PE executable (section " + std::to_string(i + 1) + " raw data would move beyond 4 GiB)");
    }
    ranges.push_back({moved, *size});
  }
  return ranges;
}

// Where the new section goes: right behind the last section, in memory and on disk.
Result<SectionPlacement> place_after_last(std::span<const std::uint8_t> exe, const PeHeaders& h, RawRange last_raw,
                                          std::uint64_t file_size) {
  const std::size_t last = h.section_header_offset(h.section_count - 1);
  auto last_va = pe_read_u32(exe, last + kPeSectionVirtualAddress);
  if (!last_va) return fail(last_va.error());
  auto last_vs = pe_read_u32(exe, last + kPeSectionVirtualSize);
  if (!last_vs) return fail(last_vs.error());

  // A file that ends inside its last section's raw data was cut short; padding it with zeros
  // would pass the size checks of every later patch and hide the damage.
  const std::uint64_t last_raw_end = last_raw.pointer + last_raw.size;
  if (last_raw_end > file_size) return fail(server_patch_too_small(last_raw_end, file_size));

  SectionPlacement p;
  p.virtual_size = align_up(kTdataSize, h.section_alignment);
  p.virtual_address = *last_va + align_up(*last_vs, h.section_alignment);
  p.raw_size = align_up(kTdataSize, h.file_alignment);
  p.raw_pointer = last_raw.pointer + align_up(last_raw.size, h.file_alignment);
  if (p.virtual_address + p.virtual_size > kU32Max || p.raw_pointer + p.raw_size > kU32Max) {
    return fail("not a valid PE executable (no room for a new section below 4 GiB)");
  }
  return p;
}

// The new raw data must not cover the headers (with the new section header) or any
// section's raw data; a last section claiming offset 0 would otherwise put it over the headers.
Status check_overlaps(const SectionPlacement& p, std::uint64_t headers_end, const std::vector<RawRange>& sections) {
  const std::uint64_t end = p.raw_pointer + p.raw_size;
  if (p.raw_pointer < headers_end) return fail("not a valid PE executable (.tdata would overlap the headers)");
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const auto& s = sections[i];
    if (s.size != 0 && p.raw_pointer < s.pointer + s.size && s.pointer < end) {
      return fail("not a valid PE executable (.tdata would overlap the raw data of section " + std::to_string(i + 1) + ")");
    }
  }
  return {};
}

Result<TdataPlan> plan_tdata(std::span<const std::uint8_t> exe, const PeHeaders& h) {
  if (h.section_count == 0) return fail("not a valid PE executable (no section to place .tdata after)");
  if (h.section_count == std::numeric_limits<std::uint16_t>::max()) {
    return fail("not a valid PE executable (no room for another section)");
  }
  if (h.section_alignment == 0) return fail("not a valid PE executable (section alignment is 0)");
  // A PE file alignment is a power of two from 512 to 64 KiB (the client's is 512). The room
  // step inserts one alignment and the new raw data is rounded to one, so a damaged value
  // would turn a 1 KiB file into a 4 GiB one.
  if (!valid_file_alignment(h.file_alignment)) {
    return fail("not a valid PE executable (file alignment " + std::to_string(h.file_alignment) +
                " is not a power of two from 512 to 65536)");
  }

  TdataPlan plan;
  const std::size_t table_end = h.section_header_offset(h.section_count + 1);
  if (h.size_of_headers < table_end) plan.header_room = h.file_alignment;

  // Room is only made when SizeOfHeaders ends before the table inside the buffer: the sum fits.
  const std::uint64_t size_of_headers = std::uint64_t{h.size_of_headers} + plan.header_room;
  plan.moved_size_of_headers = static_cast<std::uint32_t>(size_of_headers);

  auto sections = moved_raw_ranges(exe, h, plan.header_room);
  if (!sections) return fail(sections.error());
  for (const auto& s : *sections) plan.moved_raw_pointers.push_back(static_cast<std::uint32_t>(s.pointer));

  auto placement = place_after_last(exe, h, sections->back(), exe.size() + std::uint64_t{plan.header_room});
  if (!placement) return fail(placement.error());
  if (auto ok = check_overlaps(*placement, std::max<std::uint64_t>(size_of_headers, table_end), *sections); !ok) {
    return fail(ok.error());
  }
  plan.placement = *placement;
  return plan;
}

// Makes room for one more section header: inserts zero bytes at the end of the section table
// and moves SizeOfHeaders and every section's raw data pointer along.
Status insert_header_room(std::vector<std::uint8_t>& exe, const PeHeaders& h, const TdataPlan& plan) {
  const auto at = exe.begin() + static_cast<std::ptrdiff_t>(h.section_header_offset(h.section_count));
  exe.insert(at, plan.header_room, std::uint8_t{0});
  if (auto ok = pe_write_u32(exe, h.optional_header_offset + kSizeOfHeaders, plan.moved_size_of_headers); !ok) return ok;
  for (std::size_t i = 0; i < h.section_count; ++i) {
    if (auto ok = pe_write_u32(exe, h.section_header_offset(i) + kPeSectionPointerToRawData, plan.moved_raw_pointers[i]); !ok) {
      return ok;
    }
  }
  return {};
}

Status write_section_header(std::vector<std::uint8_t>& exe, const PeHeaders& h, const SectionPlacement& p) {
  const std::size_t at = h.section_header_offset(h.section_count);
  if (auto ok = pe_check_range(exe, at, kTdataName.size()); !ok) return ok;
  std::copy(kTdataName.begin(), kTdataName.end(), exe.begin() + static_cast<std::ptrdiff_t>(at));
  const std::array<std::pair<std::size_t, std::uint32_t>, 7> fields{{
      {kPeSectionVirtualSize, static_cast<std::uint32_t>(p.virtual_size)},
      {kPeSectionVirtualAddress, static_cast<std::uint32_t>(p.virtual_address)},
      {kPeSectionSizeOfRawData, static_cast<std::uint32_t>(p.raw_size)},
      {kPeSectionPointerToRawData, static_cast<std::uint32_t>(p.raw_pointer)},
      {kPeSectionPointerToRelocations, 0},
      {kPeSectionPointerToLinenumbers, 0},
      {kPeSectionCharacteristics, kTdataCharacteristics},
  }};
  for (const auto& [field, value] : fields) {
    if (auto ok = pe_write_u32(exe, at + field, value); !ok) return ok;
  }
  if (auto ok = pe_zero_u16(exe, at + kPeSectionNumberOfRelocations); !ok) return ok;
  return pe_zero_u16(exe, at + kPeSectionNumberOfLinenumbers);
}

Status append_tdata(std::vector<std::uint8_t>& exe) {
  auto h = parse_pe_headers(exe);
  if (!h) return fail(h.error());
  if (has_tdata(exe, *h)) return {};

  auto plan = plan_tdata(exe, *h);
  if (!plan) return fail(plan.error());
  if (plan->header_room != 0) {
    if (auto ok = insert_header_room(exe, *h, *plan); !ok) return ok;
    h = parse_pe_headers(exe);
    if (!h) return fail(h.error());
  }
  const SectionPlacement& placement = plan->placement;

  if (auto ok = pe_write_u16(exe, h->pe_offset + 6, static_cast<std::uint16_t>(h->section_count + 1)); !ok) return ok;
  const auto size_of_image = static_cast<std::uint32_t>(placement.virtual_address + placement.virtual_size);
  if (auto ok = pe_write_u32(exe, h->optional_header_offset + kSizeOfImage, size_of_image); !ok) return ok;
  if (auto ok = write_section_header(exe, *h, placement); !ok) return ok;

  // Anything behind the last section's raw data (appended data) is dropped.
  exe.resize(static_cast<std::size_t>(std::min<std::uint64_t>(exe.size(), placement.raw_pointer)));
  exe.resize(static_cast<std::size_t>(placement.raw_pointer + placement.raw_size), 0);
  return {};
}

}  // namespace

Status add_tdata_section(std::vector<std::uint8_t>& exe) {
  // The growth is bounded by the plan, yet a large file can still meet a full memory.
  try {
    return append_tdata(exe);
  } catch (const std::bad_alloc&) {
    return fail("not enough memory to add the .tdata section");
  } catch (const std::length_error&) {
    return fail("not enough memory to add the .tdata section");
  }
}

}  // namespace gf
