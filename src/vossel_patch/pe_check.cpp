/*
 * Confirms that a buffer is a whole 32-bit PE executable: the headers parse, and every section
 * that has raw data ends inside the buffer.
 */
#include "vossel_patch/pe_check.h"

#include "vossel_patch/pe_headers.h"
#include "vossel_patch/pe_io.h"

namespace gf {
Status check_pe_executable(std::span<const std::uint8_t> exe) {
  auto h = parse_pe_headers(exe);
  if (!h) return fail(std::move(h).error());
  for (std::size_t i = 0; i < h->section_count; ++i) {
    // Inside the section table, which the parse found inside the file.
    const std::uint64_t size = *pe_read_u32(exe, h->section_header_offset(i) + kPeSectionSizeOfRawData);
    const std::uint64_t pointer = *pe_read_u32(exe, h->section_header_offset(i) + kPeSectionPointerToRawData);
    // The sum is taken in 64 bits. Sections with no raw data are skipped whatever their pointer;
    // for example, pointer 0x400 with size 0x200 needs at least 0x600 bytes.
    if (size != 0 && pointer + size > exe.size()) return fail("not a valid PE executable (section data cut short)");
  }
  return {};
}

}  // namespace gf
