// Writes the build-mode fixture's data folder from the plan in fixture_plan.cpp:
//   build_mode_fixture_writer tests/build_mode/data
// Run it again after changing the plan; the tests embed the folder it writes.
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <stdexcept>

#include "build_mode/fixture_plan.h"
#include "common/bytes.h"
#include "mpq/mpq_crypt.h"
#include "mpq/mpq_pack_file.h"
#include "mpq/mpq_reader.h"
#include "support/recipe_fixture.h"
#include "support/temp_dir.h"

namespace gf::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Eight hex digits with leading zeros, e.g. 0x80000200 gives "80000200"; the flags and locale
// columns use it.
std::string hex8(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

// One "# meta" line of tab-separated key=value fields; e.g. deleted {3, 17} gives "deleted=3,17",
// the field is left out when the list is empty, and freeplatform 0x00FF gives
// "freeplatform=0x00ff".
std::string meta_line(const RecipeMeta& meta) {
  std::string line = "# meta\tfmt=" + std::to_string(meta.fmt) + "\tbshift=" + std::to_string(meta.bshift) +
                     "\thtc=" + std::to_string(meta.htc) + "\tlocale=0x" + hex8(meta.locale);
  if (!meta.deleted.empty()) {
    line += "\tdeleted=";
    for (std::size_t i = 0; i < meta.deleted.size(); ++i) line += (i ? "," : "") + std::to_string(meta.deleted[i]);
  }
  char platform[8];
  std::snprintf(platform, sizeof platform, "%04x", meta.freeplatform);
  return line + "\tfreeplatform=0x" + platform + "\n";
}

// A platform, when set, adds an eighth column after the name, e.g. "\t0xff00", which kHeader does
// not label.
std::string row_line(std::size_t index, const PlannedFile& f, std::uint64_t unpacked, std::uint64_t packed) {
  std::string line = std::to_string(index) + "\t" + hex8(f.flags) + "\t" + std::to_string(unpacked) + "\t" +
                     std::to_string(packed) + "\t" + f.style + "\t" + f.source_column() + "\t" + f.name;
  if (f.platform) {
    char platform[8];
    std::snprintf(platform, sizeof platform, "%04x", *f.platform);
    line += std::string("\t0x") + platform;
  }
  return line + "\n";
}

constexpr const char* kHeader = "# block_index\tflags\tunpacked_size\tpacked_size\tcompression\tsource\tname\n";

// The recipe read off StormLib's archive: its header, its tables and its listfile.
std::string storm_shaped_recipe(const PlannedArchive& archive, std::map<std::string, Bytes>& blob) {
  // The recipe is taken from a real StormLib archive written to a temporary folder, whose raw
  // bytes give the header fields and whose opened tables give the rest.
  TempDir dir;
  const fs::path path = dir / "storm.mpq";
  write_storm_copy(path, archive);
  const Bytes original = read_bytes(path);
  auto opened = mpq_open(path);
  if (!opened) throw std::runtime_error(opened.error());
  RecipeMeta meta;
  meta.fmt = load_le16(original, 0x0C);
  meta.bshift = load_le16(original, 0x0E);
  meta.htc = static_cast<std::uint32_t>(opened->hash_count);
  // StormLib writes one locale-and-platform word into every slot it fills.
  for (std::size_t slot = 0; slot < opened->hash_count; ++slot) {
    // A slot counts as filled when its word at offset 12 is below 0xFFFFFFFE, and the locale is
    // taken from offset 8 of the last filled slot.
    if (load_le32(opened->hash_table, slot * 16 + 12) < 0xFFFFFFFE) meta.locale = load_le32(opened->hash_table, slot * 16 + 8);
  }
  std::map<std::uint32_t, const PlannedFile*> by_block;
  // Keys are block indices, so rows come out in block order; two names on one block, or a block no
  // planned file owns, leaves the count unequal to block_count and throws.
  for (const auto& f : archive.files) by_block[storm_block_index(path, f.name)] = &f;
  if (by_block.size() != opened->block_count) throw std::runtime_error(archive.stem + ": unplanned blocks");
  std::string text = std::string(kHeader) + meta_line(meta);
  for (const auto& [index, f] : by_block) {
    const Bytes& table = opened->block_table;
    PlannedFile row = *f;
    // StormLib chooses the flags of its own listfile.
    if (f->from == BlockFrom::Listfile) row.flags = load_le32(table, index * 16 + 12);
    if (load_le32(table, index * 16 + 12) != row.flags) throw std::runtime_error(f->name + ": StormLib set other flags");
    // Block table entries are 16 bytes, with the packed size at offset 4 and the unpacked size at
    // offset 8.
    text += row_line(index, row, load_le32(table, index * 16 + 8), load_le32(table, index * 16 + 4));
  }
  const auto listfile = storm_read_file(path, "(listfile)");
  if (!listfile) throw std::runtime_error(archive.stem + ": no listfile");
  // The listfile StormLib wrote is embedded, because its "internal:" block is served from the
  // embedded files.
  blob[internal_key(archive.stem, "(listfile)")] = *listfile;
  return text;
}

// Our own recipe, its packed sizes those of our writer.
std::string own_recipe(const PlannedArchive& archive, std::map<std::string, Bytes>& blob) {
  const MpqCryptTable table;
  std::string text = std::string(kHeader) + meta_line(archive.meta);
  // The first file starts at 32 when fmt is 0 and at 44 otherwise, and position then advances by
  // each packed size, so each file is packed at the offset where it would sit.
  std::uint64_t position = archive.meta.fmt != 0 ? 44 : 32;
  for (std::size_t i = 0; i < archive.files.size(); ++i) {
    const PlannedFile& f = archive.files[i];
    Bytes bytes = planned_bytes(f);
    // A listfile's planned bytes are empty, so its text replaces them before packing; the recipe's
    // sizes are then those of the real listfile, and the same text is embedded.
    if (f.from == BlockFrom::Listfile) {
      const std::string listfile = planned_listfile(archive);
      bytes.assign(listfile.begin(), listfile.end());
      blob[internal_key(archive.stem, f.name)] = bytes;
    }
    const CompressionStyle style = *parse_compression_style(f.style);
    // The sector size is 512 shifted left by bshift, e.g. a bshift of 3 gives 4096.
    const Bytes stored = mpq_pack_file(table, f.name, bytes, f.flags, 512u << archive.meta.bshift,
                                       static_cast<std::uint32_t>(position), style);
    text += row_line(i, f, bytes.size(), stored.size());
    position += stored.size();
  }
  return text;
}

Bytes gzip(const Bytes& data) {
  z_stream z{};
  // 16 + MAX_WBITS asks zlib for a gzip wrapper rather than a raw zlib stream, at compression
  // level 9.
  if (deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflate");
  // deflateBound plus slack lets a single Z_FINISH call finish the stream; any other result
  // throws.
  Bytes out(deflateBound(&z, data.size()) + 64);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate did not finish");
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

void write(const fs::path& path, const std::string& text) { write_file(path, text); }

int run(const fs::path& out) {
  std::map<std::string, Bytes> blob;
  std::map<std::string, std::string> mapping;
  for (const auto& archive : fixture_archives()) {
    // Recipes, embedded files and mapping rows come from the same pass over the plan; the recipe
    // call may also put a listfile into blob.
    const std::string recipe = archive.storm_shaped ? storm_shaped_recipe(archive, blob) : own_recipe(archive, blob);
    write(out / "recipes" / (archive.stem + ".tsv"), recipe);
    for (const auto& f : archive.files) {
      const std::string key = internal_key(archive.stem, f.name);
      if (f.from == BlockFrom::Embedded) blob[key] = planned_bytes(f);
      if (f.from == BlockFrom::Mapped || f.from == BlockFrom::MappedWrongSize) {
        std::string stem = f.place;
        if (stem.ends_with(".MPQ")) stem.resize(stem.size() - 4);
        // The mapping value is the client archive stem, a tab and the 3.3.5a path, e.g.
        // "lichking\tCreature\Drake\Wing.blp" for patch-6's Wing.blp.
        mapping[key] = stem + "\t" + f.where();
      }
    }
  }
  Bytes joined;
  std::string index;
  // std::map iterates in key order, so offsets add up in that order: a first entry of 100 bytes
  // sits at 0 and the next at 100, both counted in the bytes before compression.
  for (const auto& [key, bytes] : blob) {
    index += key + "\t" + std::to_string(joined.size()) + "\t" + std::to_string(bytes.size()) + "\n";
    joined.insert(joined.end(), bytes.begin(), bytes.end());
  }
  write_file(out / "internal" / "internal_blob.gz", gzip(joined));
  write(out / "internal" / "internal_blob_index.tsv", index);
  std::string rows;
  for (const auto& [key, value] : mapping) rows += key + "\t" + value + "\n";
  write(out / "internal" / "internal_mapping.tsv", rows);
  std::cout << "wrote " << out << ": " << blob.size() << " embedded files, " << mapping.size() << " mapping rows\n";
  return 0;
}

}  // namespace
}  // namespace gf::test

int main(int argc, char** argv) {
  // Exit code 2 for wrong usage, 1 when any step throws, 0 on success.
  if (argc != 2) {
    std::cerr << "usage: build_mode_fixture_writer <data folder>\n";
    return 2;
  }
  try {
    return gf::test::run(argv[1]);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
}
