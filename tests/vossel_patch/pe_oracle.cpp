#include "pe_oracle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "support/temp_dir.h"

namespace gf::test {
namespace {

// Runs a command and returns its standard output and exit status.
std::pair<std::string, int> run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return {"", -1};
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  return {out, ::pclose(pipe)};
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

}  // namespace

PefileView read_with_pefile(const std::vector<std::uint8_t>& exe) {
  const std::string python = GF_TEST_PYTHON;
  if (python.empty()) {
    ADD_FAILURE() << "no python3 with the pefile module was found when the build was configured";
    return {};
  }
  TempDir dir;
  write_file(dir / "WoW.exe", exe);
  auto [out, status] = run(quoted(python) + " " + quoted(GF_TEST_CHECK_PE) + " " + quoted((dir / "WoW.exe").string()));
  if (status != 0) {
    ADD_FAILURE() << "pefile refused the file (status " << status << ")";
    return {};
  }
  PefileView view;
  std::istringstream lines(out);
  std::string kind;
  while (lines >> kind) {
    if (kind == "file_size") {
      lines >> view.file_size;
    } else if (kind == "header") {
      lines >> view.section_count >> view.size_of_headers >> view.size_of_image >> view.characteristics;
    } else if (kind == "section") {
      OracleSection s;
      lines >> s.name >> s.virtual_size >> s.virtual_address >> s.raw_size >> s.raw_pointer >> s.characteristics;
      view.sections.push_back(s);
    }
  }
  return view;
}

std::vector<ObjdumpSection> read_with_objdump(const std::vector<std::uint8_t>& exe) {
  const std::string objdump = GF_TEST_OBJDUMP;
  if (objdump.empty()) {
    ADD_FAILURE() << "objdump was not found when the build was configured";
    return {};
  }
  TempDir dir;
  write_file(dir / "WoW.exe", exe);
  auto [out, status] = run(quoted(objdump) + " -h " + quoted((dir / "WoW.exe").string()));
  if (status != 0) {
    ADD_FAILURE() << "objdump refused the file (status " << status << ")";
    return {};
  }
  // Section lines: "  3 .rsrc  00021a10  0088f000  0088f000  0046c400  2**2".
  std::vector<ObjdumpSection> sections;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    int index = -1;
    ObjdumpSection s;
    std::string lma;
    if (fields >> index >> s.name >> std::hex >> s.size >> s.vma >> lma >> s.file_offset) {
      sections.push_back(s);
    }
  }
  return sections;
}

}  // namespace gf::test
