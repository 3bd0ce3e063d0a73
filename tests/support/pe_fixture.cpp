#include "support/pe_fixture.h"

#include <array>
#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>

#include "common/bytes.h"

namespace gf::test {
namespace {

struct SectionShape {
  std::string_view name;
  std::uint32_t virtual_size;
  std::uint32_t raw_size;  // 0 for the last section: it takes what is left up to kClientPeSize
  std::uint32_t characteristics;
};

constexpr std::uint32_t kCode = 0x60000020;
constexpr std::uint32_t kReadOnly = 0x40000040;
constexpr std::uint32_t kReadWrite = 0xC0000040;

constexpr std::array<SectionShape, 3> kMainSections{{
    {".text", 0x3F5F80, 0x3F6000, kCode},
    {".rdata", 0x47E10, 0x48000, kReadOnly},
    {".data", 0x4F3A8, 0x2E000, kReadWrite},
}};

// Small sections that fill the section table of the variant without room.
constexpr std::array<std::string_view, 8> kFillerNames{".idata", ".tls", ".CRT", ".gfids", ".00cfg", ".didat", ".sdata", ".orpc"};

constexpr SectionShape kResources{".rsrc", 0x21A10, 0, kReadOnly};

std::uint32_t align_up(std::uint32_t value, std::uint32_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

std::vector<SectionShape> section_shapes(bool room_for_section) {
  std::vector<SectionShape> shapes(kMainSections.begin(), kMainSections.end());
  if (!room_for_section) {
    for (auto name : kFillerNames) shapes.push_back({name, 0x1F0, kClientFileAlignment, kReadWrite});
  }
  shapes.push_back(kResources);
  return shapes;
}

}  // namespace

std::size_t client_section_count(bool room_for_section) { return section_shapes(room_for_section).size(); }

namespace {

std::vector<std::uint8_t> build_client_pe(bool room_for_section) {
  std::vector<std::uint8_t> pe(kClientPeSize, 0);

  // Section data: a fixed xorshift pattern.
  std::uint32_t state = 0x1121C0DEu;
  std::uint8_t* const data = pe.data();  // no call a byte in the unoptimised builds
  for (std::size_t i = kClientSizeOfHeaders; i < kClientPeSize; ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    data[i] = static_cast<std::uint8_t>(state);
  }

  // DOS header and stub.
  pe[0] = 'M';
  pe[1] = 'Z';
  store_le16(pe, 0x02, 0x90);
  store_le16(pe, 0x04, 3);
  store_le16(pe, 0x08, 4);
  store_le16(pe, 0x0C, 0xFFFF);
  store_le16(pe, 0x10, 0xB8);
  store_le16(pe, 0x18, 0x40);
  store_le32(pe, 0x3C, static_cast<std::uint32_t>(kClientPeOffset));
  constexpr std::string_view stub = "This program cannot be run in DOS mode.\r\r\n$";
  std::memcpy(pe.data() + 0x4E, stub.data(), stub.size());

  const auto shapes = section_shapes(room_for_section);

  // Signature and file header.
  const std::size_t p = kClientPeOffset;
  std::memcpy(pe.data() + p, "PE\0\0", 4);
  store_le16(pe, p + 4, 0x014C);  // i386
  store_le16(pe, p + 6, static_cast<std::uint16_t>(shapes.size()));
  store_le32(pe, p + 8, 0x4565A1E3);  // TimeDateStamp
  store_le16(pe, p + 20, 0xE0);       // SizeOfOptionalHeader
  store_le16(pe, p + 22, kClientCharacteristics);

  // Section headers, laid out back to back in memory and on disk.
  std::uint32_t virtual_address = kClientSectionAlignment;
  std::uint32_t raw_pointer = kClientSizeOfHeaders;
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    const auto& s = shapes[i];
    const std::uint32_t raw_size = s.raw_size != 0 ? s.raw_size : static_cast<std::uint32_t>(kClientPeSize) - raw_pointer;
    const std::size_t h = kClientSectionTable + 40 * i;
    std::memcpy(pe.data() + h, s.name.data(), s.name.size());
    store_le32(pe, h + 8, s.virtual_size);
    store_le32(pe, h + 12, virtual_address);
    store_le32(pe, h + 16, raw_size);
    store_le32(pe, h + 20, raw_pointer);
    store_le32(pe, h + 36, s.characteristics);
    virtual_address += align_up(s.virtual_size, kClientSectionAlignment);
    raw_pointer += raw_size;
  }

  // Optional header (PE32).
  const std::size_t o = p + 24;
  store_le16(pe, o, 0x10B);
  pe[o + 2] = 6;                                        // linker version
  store_le32(pe, o + 4, shapes[0].raw_size);               // SizeOfCode
  store_le32(pe, o + 8, raw_pointer - shapes[0].raw_size - kClientSizeOfHeaders);  // SizeOfInitializedData
  store_le32(pe, o + 16, kClientSectionAlignment + 0x3C4E); // AddressOfEntryPoint
  store_le32(pe, o + 20, kClientSectionAlignment);         // BaseOfCode
  store_le32(pe, o + 24, kClientSectionAlignment + align_up(shapes[0].virtual_size, kClientSectionAlignment));  // BaseOfData
  store_le32(pe, o + 28, 0x400000);                        // ImageBase
  store_le32(pe, o + 32, kClientSectionAlignment);
  store_le32(pe, o + 36, kClientFileAlignment);
  store_le16(pe, o + 40, 4);                               // operating system version
  store_le16(pe, o + 48, 4);                               // subsystem version
  store_le32(pe, o + 56, virtual_address);                 // SizeOfImage
  store_le32(pe, o + 60, kClientSizeOfHeaders);
  store_le16(pe, o + 68, 2);                               // Windows GUI
  store_le32(pe, o + 72, 0x100000);                        // stack reserve
  store_le32(pe, o + 76, 0x1000);                          // stack commit
  store_le32(pe, o + 80, 0x100000);                        // heap reserve
  store_le32(pe, o + 84, 0x1000);                          // heap commit
  store_le32(pe, o + 92, 16);                              // NumberOfRvaAndSizes
  return pe;
}

}  // namespace

std::vector<std::uint8_t> make_client_pe(bool room_for_section) {
  // Made once per variant and process: filling 4.7 MB a byte at a time takes a good part
  // of a second in the sanitizer builds, and most job tests ask for it.
  if (room_for_section) {
    static const std::vector<std::uint8_t> with_room = build_client_pe(true);
    return with_room;
  }
  static const std::vector<std::uint8_t> without_room = build_client_pe(false);
  return without_room;
}

std::vector<std::uint8_t> hex_bytes(std::string_view hex) {
  std::vector<std::uint8_t> bytes;
  std::istringstream in{std::string(hex)};
  for (unsigned value; in >> std::hex >> value;) bytes.push_back(static_cast<std::uint8_t>(value));
  return bytes;
}

std::vector<std::uint8_t> bytes_at(const std::vector<std::uint8_t>& exe, std::size_t offset, std::size_t count) {
  const std::size_t from = std::min(offset, exe.size());
  const std::size_t to = from + std::min(count, exe.size() - from);
  return {exe.begin() + static_cast<std::ptrdiff_t>(from), exe.begin() + static_cast<std::ptrdiff_t>(to)};
}

}  // namespace gf::test
