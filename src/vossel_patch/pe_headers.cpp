/*
 * Reads the PE header facts the patch needs, checking each layer before trusting the next. It
 * checks the DOS header and its "MZ", follows the offset at 0x3C to the "PE\0\0" signature, then
 * checks that the optional header is the 32-bit kind (0x10B). It then reads the two alignments and
 * SizeOfHeaders, and last makes sure the whole section table fits in the buffer.
 */
#include "vossel_patch/pe_headers.h"

#include "vossel_patch/pe_io.h"

namespace gf {

Result<PeHeaders> parse_pe_headers(std::span<const std::uint8_t> exe) {
  // 64 bytes covers the DOS header, which includes the four-byte offset at 0x3C.
  if (exe.size() < 64 || exe[0] != 'M' || exe[1] != 'Z') return fail("not a valid PE executable (missing DOS header)");

  PeHeaders h;
  h.pe_offset = *pe_read_u32(exe, 0x3C);  // cannot fail: the file holds at least 64 bytes
  // The 24 bytes are the 4-byte signature plus the 20-byte file header, which holds the section
  // count and the optional header size.
  if (h.pe_offset + 24 > exe.size() || exe[h.pe_offset] != 'P' || exe[h.pe_offset + 1] != 'E' ||
      exe[h.pe_offset + 2] != 0 || exe[h.pe_offset + 3] != 0) {
    return fail("not a valid PE executable (missing PE signature)");
  }
  h.section_count = *pe_read_u16(exe, h.pe_offset + 6);  // inside the 24 bytes checked above
  // The section table starts after the optional header by this recorded size, not by a fixed one.
  const std::size_t optional_header_size = *pe_read_u16(exe, h.pe_offset + 20);
  h.optional_header_offset = h.pe_offset + 24;

  // From here on, reads go through the checked helpers, since the optional header's length has not
  // been confirmed.
  auto magic = pe_read_u16(exe, h.optional_header_offset);
  if (!magic) return fail(magic.error());
  if (*magic != 0x10B) return fail("not a 32-bit PE executable");

  auto section_alignment = pe_read_u32(exe, h.optional_header_offset + 32);
  if (!section_alignment) return fail(section_alignment.error());
  auto file_alignment = pe_read_u32(exe, h.optional_header_offset + 36);
  if (!file_alignment) return fail(file_alignment.error());
  auto size_of_headers = pe_read_u32(exe, h.optional_header_offset + 60);
  if (!size_of_headers) return fail(size_of_headers.error());
  h.section_alignment = *section_alignment;
  h.file_alignment = *file_alignment;
  h.size_of_headers = *size_of_headers;

  h.section_table_offset = h.optional_header_offset + optional_header_size;
  // section_header_offset(section_count) is the end of the table; for example, a table at 0x178
  // with 4 sections ends at 0x178 + 160 = 0x218.
  if (h.section_header_offset(h.section_count) > exe.size()) {
    return fail("not a valid PE executable (truncated section table)");
  }
  return h;
}

}  // namespace gf
