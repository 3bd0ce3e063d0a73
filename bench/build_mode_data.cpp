// Writes the data folder and free-files tree of a build-mode install benchmark: one
// content archive, sound.MPQ, of about the given size in MB, whose blocks all come from
// the free-files tree (zlib1 sectors mostly, as in the real sound.MPQ, some plain blocks
// and a few z6 ones; two files in three incompressible), its recipe's packed sizes those
// of our writer.
//   build_mode_bench_data <folder> <megabytes>
// gives <folder>/data/recipes/sound.tsv and <folder>/tree/sound/...; see
// build_mode_install.sh for the rest of the benchmark.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "mpq/mpq_crypt.h"
#include "mpq/mpq_pack_file.h"
#include "support/recipe_fixture.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: build_mode_bench_data <folder> <megabytes>\n";
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path out = argv[1];
  const std::uint64_t wanted = std::strtoull(argv[2], nullptr, 10) * 1000 * 1000;
  fs::create_directories(out / "data" / "recipes");
  fs::create_directories(out / "tree" / "sound" / "Sound" / "Bench");
  const gf::MpqCryptTable table;
  std::string recipe = "# block_index\tflags\tunpacked_size\tpacked_size\tcompression\tsource\tname\n"
                       "# meta\tfmt=0\tbshift=3\thtc=8192\tlocale=0x0\tfreeplatform=0xffff\n";
  std::uint64_t position = 32;
  std::uint64_t total = 0;
  for (std::uint64_t i = 0; total < wanted; ++i) {
    const std::size_t size = 200000 + (i * 7919) % 260000;
    // Two files in three do not compress, like the sound files of the real archive.
    const auto bytes = i % 3 == 0 ? gf::test::mixed_bytes(i + 1, size) : gf::test::random_bytes(i + 1, size);
    char file[64];
    std::snprintf(file, sizeof file, "f%05llu.wav", static_cast<unsigned long long>(i));
    std::ofstream(out / "tree" / "sound" / "Sound" / "Bench" / file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const bool plain = i % 25 == 0;
    const char* style = plain ? "raw" : i % 500 == 1 ? "z6" : "zlib1";
    const std::uint32_t flags = plain ? 0x80000000 : 0x80000200;
    const auto stored = gf::mpq_pack_file(table, std::string("Sound\\Bench\\") + file, bytes, flags, 4096,
                                          static_cast<std::uint32_t>(position), *gf::parse_compression_style(style));
    char flag_text[16];
    std::snprintf(flag_text, sizeof flag_text, "%08x", flags);
    recipe += std::to_string(i) + "\t" + flag_text + "\t" + std::to_string(size) + "\t" + std::to_string(stored.size()) +
              "\t" + style + "\tfree:Sound\\Bench\\" + file + "\tSound\\Bench\\" + file + "\n";
    position += stored.size();
    total += size;
  }
  std::ofstream(out / "data" / "recipes" / "sound.tsv", std::ios::binary) << recipe;
  std::cout << "sound.MPQ: " << total << " bytes unpacked, " << position << " bytes packed\n";
  return 0;
}
