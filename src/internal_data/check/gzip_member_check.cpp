// gf_gzip_member_check <file>: the build runs this on the data folder's gzip member before
// it compiles the source that embeds it. It inflates the member with the program's own code
// and exits 0, or prints "<file>: <why>" and exits 1, so that a member which the program's
// first look-up could not inflate stops the build instead of an install.
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/errno_text.h"
#include "internal_data/gzip_member.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gf_gzip_member_check <file>\n");
    return 2;
  }
  const char* path = argv[1];
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "%s: %s\n", path, gf::errno_text(errno).c_str());
    return 1;
  }
  const std::vector<std::uint8_t> member{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) {
    std::fprintf(stderr, "%s: read failed\n", path);
    return 1;
  }
  const auto inflated = gf::inflate_gzip_member(member);
  if (!inflated) {
    std::fprintf(stderr, "%s: %s\n", path, inflated.error().c_str());
    return 1;
  }
  return 0;
}
