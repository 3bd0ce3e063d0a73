// Writes the synthetic 1.12.1-shaped WoW.exe of the test support to a file,
// for tests driven from scripts.
#include <cstdio>

#include "support/pe_fixture.h"
#include "support/temp_dir.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_client_pe <file>\n");
    return 2;
  }
  gf::test::write_file(argv[1], gf::test::make_client_pe());
  return 0;
}
