#include "pe_oracle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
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

// Writes `exe` to a temporary file and runs `tool` with `arguments` and the file's path; the
// tool's output, or nothing (with a test failure) when it is missing or refuses the file.
std::optional<std::string> run_on_file(const std::string& tool, const std::string& arguments,
                                       const std::vector<std::uint8_t>& exe) {
  if (tool.empty()) {
    ADD_FAILURE() << "the PE reader (" << arguments << ") was not found when the build was configured";
    return std::nullopt;
  }
  TempDir dir;
  write_file(dir / "WoW.exe", exe);
  auto [out, status] = run(quoted(tool) + " " + arguments + " " + quoted((dir / "WoW.exe").string()));
  if (status != 0) {
    ADD_FAILURE() << tool << " refused the file (status " << status << ")";
    return std::nullopt;
  }
  return out;
}

}  // namespace

PefileView read_with_pefile(const std::vector<std::uint8_t>& exe) {
  // GF_TEST_PYTHON is empty when no interpreter with pefile was found.
  const auto out = run_on_file(GF_TEST_PYTHON, quoted(GF_TEST_CHECK_PE), exe);
  if (!out) return {};
  PefileView view;
  std::istringstream lines(*out);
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
  const auto out = run_on_file(GF_TEST_OBJDUMP, "-h", exe);
  if (!out) return {};
  // Section lines: "  3 .rsrc  00021a10  0088f000  0088f000  0046c400  2**2".
  std::vector<ObjdumpSection> sections;
  std::istringstream lines(*out);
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
