#pragma once
// What independent tools read from a PE file: pefile (through check_pe.py) and objdump -h.
#include <cstdint>
#include <string>
#include <vector>

namespace gf::test {

struct OracleSection {
  std::string name;
  std::uint64_t virtual_size = 0;
  std::uint64_t virtual_address = 0;
  std::uint64_t raw_size = 0;
  std::uint64_t raw_pointer = 0;
  std::uint64_t characteristics = 0;
  bool operator==(const OracleSection&) const = default;
};

struct PefileView {
  std::uint64_t file_size = 0;
  std::uint64_t section_count = 0;
  std::uint64_t size_of_headers = 0;
  std::uint64_t size_of_image = 0;
  std::uint64_t characteristics = 0;
  std::vector<OracleSection> sections;
};

// Writes `exe` to a temporary file and reads it with pefile; fails the current test (and
// returns an empty view) when pefile refuses it or the tool is missing.
PefileView read_with_pefile(const std::vector<std::uint8_t>& exe);

struct ObjdumpSection {
  std::string name;
  std::uint64_t size = 0;
  std::uint64_t vma = 0;  // image base included
  std::uint64_t file_offset = 0;
};

// The sections that objdump -h lists.
std::vector<ObjdumpSection> read_with_objdump(const std::vector<std::uint8_t>& exe);

}  // namespace gf::test
