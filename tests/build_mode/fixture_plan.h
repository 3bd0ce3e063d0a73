#pragma once
// The build-mode fixture: six small content archives whose blocks come from every kind of
// source, with deterministic file contents. fixture_writer turns this plan into the data
// folder tests/build_mode/data (recipes, embedded files, mapping table), which the tests
// embed the way the program embeds its real data; the tests lay out the 3.3.5a client, the
// free-files trees and the server folder from the same plan.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "mpq/recipe.h"
#include "support/storm_archive.h"

namespace gf::test {

enum class BlockFrom {
  Free,              // "free:" path, in the archive's own tree
  FreeOtherTree,     // "free:" tree ":" path
  Client,            // "wotlk:" archive ":" path
  Mapped,            // "internal:", the mapping table naming a 3.3.5a file
  MappedWrongSize,   // "internal:", the mapped 3.3.5a file has another size; the server folder has it
  Embedded,          // "internal:", in the embedded files
  Server,            // "internal:", in neither table; the server folder has it
  Listfile,          // "internal:", the archive's "(listfile)", in the embedded files
};

struct PlannedFile {
  std::string name;  // inside the content archive, '\'-separated
  std::uint32_t flags = 0x80000200;
  std::string style = "z6";
  BlockFrom from = BlockFrom::Free;
  std::string place;  // FreeOtherTree: the tree; Client, Mapped, MappedWrongSize: the 3.3.5a archive stem
  std::string path;   // path in the tree or the 3.3.5a archive ('\'-separated); empty: `name`
  std::uint64_t seed = 0;
  std::size_t size = 0;
  bool random = false;  // incompressible contents
  std::optional<std::uint16_t> platform;

  std::string source_column() const;
  std::string where() const { return path.empty() ? name : path; }
};

struct PlannedArchive {
  std::string file_name;  // as the catalog names it ("sound.MPQ", "patch-3.mpq", ...)
  std::string stem;
  // The recipe is read off StormLib's archive of these files, so the built archive must
  // equal StormLib's byte for byte; otherwise `meta` and the styles are ours.
  bool storm_shaped = false;
  bool version1_header = false;
  RecipeMeta meta;
  std::vector<PlannedFile> files;  // in block order; a Listfile entry comes last
};

const std::vector<PlannedArchive>& fixture_archives();

// The contents of a planned file (for MappedWrongSize: the true contents).
std::vector<std::uint8_t> planned_bytes(const PlannedFile& file);

// The "(listfile)" text of an archive that is not StormLib-shaped.
std::string planned_listfile(const PlannedArchive& archive);

// StormLib's archive of the planned files (every file but the Listfile entry; StormLib
// adds its own "(listfile)" for a StormLib-shaped archive, ours otherwise).
void write_storm_copy(const std::filesystem::path& path, const PlannedArchive& archive);

// The files of the synthetic 3.3.5a client: archive file name -> files.
std::map<std::string, std::vector<StormFile>> client_archives();

// The free-files trees: tree name -> (path with '/', contents).
std::map<std::string, std::map<std::string, std::vector<std::uint8_t>>> free_trees();

// Files the server folder must hold for "internal:" blocks: key -> contents.
std::map<std::string, std::vector<std::uint8_t>> server_files();

// The internal key "{stem}/{name with '/'}".
std::string internal_key(const std::string& stem, const std::string& name);

}  // namespace gf::test
