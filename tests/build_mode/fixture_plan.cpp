/*
 * Describes six content archives as data and derives every other fixture input from that one
 * description. make_plan builds the list once behind fixture_archives, and the other functions
 * walk it, picking files by BlockFrom: Client, Mapped and MappedWrongSize files feed the client
 * archives, Free and FreeOtherTree files feed the free-files trees, and Server and MappedWrongSize
 * files feed the server folder. File contents come from planned_bytes using each file's seed and
 * size, so the writer tool and the test layout get the same bytes for the same file.
 */
#include "build_mode/fixture_plan.h"

#include <algorithm>

#include "support/recipe_fixture.h"

namespace gf::test {
namespace {

// Archive names use '\' separators while tree paths and internal keys use '/', e.g.
// "Sound\Music\Theme.mp3" becomes "Sound/Music/Theme.mp3".
std::string slashed(std::string text) {
  std::ranges::replace(text, '\\', '/');
  return text;
}

// file, with and at each take a PlannedFile by value and return it changed, so calls nest as
// with(at(file(...), ...), ...) and set only the fields that differ from the defaults.
PlannedFile file(std::string name, BlockFrom from, std::uint64_t seed, std::size_t size) {
  PlannedFile f;
  f.name = std::move(name);
  f.from = from;
  f.seed = seed;
  f.size = size;
  return f;
}

PlannedFile with(PlannedFile f, std::uint32_t flags, std::string style) {
  f.flags = flags;
  f.style = std::move(style);
  return f;
}

PlannedFile at(PlannedFile f, std::string place, std::string path = {}) {
  f.place = std::move(place);
  f.path = std::move(path);
  return f;
}

PlannedArchive archive(std::string file_name, std::string stem, bool storm_shaped, bool version1_header) {
  PlannedArchive a;
  a.file_name = std::move(file_name);
  a.stem = std::move(stem);
  a.storm_shaped = storm_shaped;
  a.version1_header = version1_header;
  return a;
}

// Listfile entries have seed 0 and size 0; their real text comes from planned_listfile or is read
// back from StormLib's archive.
PlannedFile listfile() { return file("(listfile)", BlockFrom::Listfile, 0, 0); }

std::vector<PlannedArchive> make_plan() {
  std::vector<PlannedArchive> plan;

  // Each files list is in block order and ends with the listfile entry; the lambdas set the fields
  // the helpers do not cover, random and platform.
  PlannedArchive sound = archive("sound.MPQ", "sound", true, false);
  sound.files = {
      file("Sound\\Music\\Theme.mp3", BlockFrom::Free, 101, 21000),
      at(file("Sound\\Ambience\\Wind.wav", BlockFrom::Client, 102, 9000), "common"),
      [] {
        auto f = file("Sound\\Noise.wav", BlockFrom::Free, 103, 6000);
        f.random = true;
        return f;
      }(),
      listfile(),
  };
  plan.push_back(sound);

  PlannedArchive patch3 = archive("patch-3.mpq", "patch-3", true, false);
  patch3.files = {
      with(file("Interface\\Icons\\Sword.blp", BlockFrom::Free, 201, 15000), 0x80010200, "z6"),
      file("Spells\\DUST1_A.blp", BlockFrom::Embedded, 202, 7000),
      at(file("CREATURE\\AntonidasHorse\\brownhorse.BLP", BlockFrom::Mapped, 203, 11000), "common",
         "Creature\\MountedKnight\\MOUNTEDKNIGHTBLUE_01.BLP"),
      with(at(file("World\\Shared\\checksums.dat", BlockFrom::FreeOtherTree, 204, 13000), "sound"), 0x84000200, "z6"),
      with(at(file("Textures\\plain.dat", BlockFrom::Client, 205, 3000), "expansion.MPQ", "Textures\\Plain.dat"),
           0x80000000, "raw"),
      with(file("Sub\\keyed.dat", BlockFrom::Free, 206, 9500), 0x80030200, "z6"),
      listfile(),
  };
  plan.push_back(patch3);

  // patch-4 and patch-6 are not StormLib-shaped, so own_recipe uses their meta and per-file styles
  // as given.
  PlannedArchive patch4 = archive("patch-4.mpq", "patch-4", false, false);
  patch4.meta = RecipeMeta{0, 7, 64, 0, {3, 17}, 0x00FF};
  patch4.files = {
      with(file("Interface\\Glues\\Logo.blp", BlockFrom::Free, 401, 70000), 0x80000200, "miniz9"),
      with(at(file("World\\Maps\\Azeroth.wdt", BlockFrom::Client, 402, 50000), "lichking"), 0x80000200, "z6"),
      with(file("Spells\\Frost.blp", BlockFrom::Embedded, 403, 30000), 0x80000200, "zlib1"),
      with(file("Fonts\\plain.ttf", BlockFrom::Free, 404, 20000), 0x80000000, "raw"),
      with(file("Fonts\\raw-sectors.ttf", BlockFrom::Free, 405, 66000), 0x80000200, "none"),
      with(file("Fonts\\empty.txt", BlockFrom::Free, 0, 0), 0x80000200, "none"),
      [] {
        auto f = with(file("DBFilesClient\\Spell.dbc", BlockFrom::Free, 406, 40000), 0x80000200, "miniz9");
        f.platform = 0xFF00;
        return f;
      }(),
      with(listfile(), 0x80030200, "z6"),
  };
  plan.push_back(patch4);

  PlannedArchive patch5 = archive("patch-5.mpq", "patch-5", true, false);
  patch5.files = {
      file("Character\\Human\\Skin.blp", BlockFrom::Server, 501, 12000),
      at(file("Character\\Orc\\Skin.blp", BlockFrom::MappedWrongSize, 502, 8000), "common-2", "Character\\Orc\\OrcSkin.blp"),
      at(file("Textures\\Shared\\Dup.blp", BlockFrom::Client, 503, 3000), "common"),
      file("Interface\\frame.xml", BlockFrom::Free, 504, 5000),
      listfile(),
  };
  plan.push_back(patch5);

  PlannedArchive patch6 = archive("patch-6.mpq", "patch-6", false, false);
  patch6.meta = RecipeMeta{0, 3, 32, 0xFF000000, {5}, 0xFFFF};
  patch6.files = {
      with(at(file("Textures\\Shared\\Dup.blp", BlockFrom::Client, 601, 3500), "expansion"), 0x80000200, "zlib1"),
      with(file("Character\\BloodElf\\Skin.blp", BlockFrom::Embedded, 602, 9000), 0x84000200, "z6"),
      with(at(file("Creature\\Dragon\\Wing.blp", BlockFrom::Mapped, 603, 14000), "lichking", "Creature\\Drake\\Wing.blp"),
           0x80000200, "miniz9"),
      with(file("Sound\\Spells\\Bolt.wav", BlockFrom::Free, 604, 25000), 0x80000200, "zlib1"),
      [] {
        auto f = with(file("Sound\\Spells\\Noise.wav", BlockFrom::Free, 605, 9000), 0x80010200, "z6");
        f.random = true;
        f.platform = 0xFF00;
        return f;
      }(),
      with(listfile(), 0x80000200, "z6"),
  };
  plan.push_back(patch6);

  // The only archive with version1_header set, which write_storm_copy passes on to
  // write_storm_archive.
  PlannedArchive patch7 = archive("patch-7.mpq", "patch-7", true, true);
  patch7.files = {
      at(file("Creature\\Ancient\\Crystal.blp", BlockFrom::Client, 701, 10000), "lichking"),
      file("Interface\\AddOns\\Blizzard.toc", BlockFrom::Free, 702, 2500),
      listfile(),
  };
  plan.push_back(patch7);
  return plan;
}

}  // namespace

// Example: the Client file "Textures\plain.dat" placed in "expansion.MPQ" with path
// "Textures\Plain.dat" gives "wotlk:expansion.MPQ:Textures\Plain.dat", keeping the place as
// written; Mapped, MappedWrongSize, Embedded, Server and Listfile all give "internal:".
std::string PlannedFile::source_column() const {
  switch (from) {
    case BlockFrom::Free:
      return "free:" + where();
    case BlockFrom::FreeOtherTree:
      return "free:" + place + ":" + where();
    case BlockFrom::Client:
      return "wotlk:" + place + ":" + where();
    default:
      return "internal:";
  }
}

const std::vector<PlannedArchive>& fixture_archives() {
  // Built on the first call and kept for the rest of the process, so every caller reads the same
  // plan.
  static const std::vector<PlannedArchive> plan = make_plan();
  return plan;
}

std::vector<std::uint8_t> planned_bytes(const PlannedFile& f) {
  // The random flag picks random_bytes instead of mixed_bytes; both take only the seed and size,
  // so nothing else changes the contents.
  return f.random ? random_bytes(f.seed, f.size) : mixed_bytes(f.seed, f.size);
}

std::string planned_listfile(const PlannedArchive& archive) {
  // Every name is followed by CRLF, the last one included, and the Listfile entry itself is left
  // out.
  std::string text;
  for (const auto& f : archive.files) {
    if (f.from != BlockFrom::Listfile) text += f.name + "\r\n";
  }
  return text;
}

void write_storm_copy(const std::filesystem::path& path, const PlannedArchive& archive) {
  std::vector<StormFile> files;
  for (const auto& f : archive.files) {
    if (f.from == BlockFrom::Listfile) continue;
    // The top bit of the planned flags is cleared before they reach write_storm_archive.
    files.push_back({f.name, planned_bytes(f), f.flags & 0x7FFFFFFF, 0});
  }
  StormArchiveOptions options;
  options.sector_size = 4096;
  options.max_files = 16;
  options.version1_header = archive.version1_header;
  if (!archive.storm_shaped) options.listfile_text = planned_listfile(archive);
  write_storm_archive(path, files, options);
}

std::map<std::string, std::vector<StormFile>> client_archives() {
  std::map<std::string, std::vector<StormFile>> out;
  // Indexing the map with each name creates an empty entry, so all four client archives exist even
  // if no file is placed in one.
  for (const char* stem : {"common", "common-2", "expansion", "lichking"}) out[std::string(stem) + ".MPQ"];
  for (const auto& archive : fixture_archives()) {
    for (const auto& f : archive.files) {
      if (f.from != BlockFrom::Client && f.from != BlockFrom::Mapped && f.from != BlockFrom::MappedWrongSize) continue;
      std::string stem = f.place;
      // Stripping ".MPQ" lets a place written "expansion.MPQ" land in the same archive as one
      // written "expansion", not in "expansion.MPQ.MPQ"; only the uppercase suffix is stripped.
      if (stem.ends_with(".MPQ")) stem.resize(stem.size() - 4);
      auto bytes = planned_bytes(f);
      // A stand-in of another size, so that only the server folder has the right file.
      if (f.from == BlockFrom::MappedWrongSize) bytes.resize(bytes.size() + 100, 0x5A);
      out[stem + ".MPQ"].push_back({f.where(), std::move(bytes), kStormCompress, 0});
    }
  }
  return out;
}

std::map<std::string, std::map<std::string, std::vector<std::uint8_t>>> free_trees() {
  std::map<std::string, std::map<std::string, std::vector<std::uint8_t>>> out;
  for (const auto& archive : fixture_archives()) {
    // Every stem gets a tree, empty if it has no free files; Free files go to their own archive's
    // tree and FreeOtherTree files to the tree named by place, e.g. patch-3's checksums.dat goes
    // into "sound".
    out[archive.stem];
    for (const auto& f : archive.files) {
      if (f.from == BlockFrom::Free) out[archive.stem][slashed(f.where())] = planned_bytes(f);
      if (f.from == BlockFrom::FreeOtherTree) out[f.place][slashed(f.where())] = planned_bytes(f);
    }
  }
  return out;
}

std::map<std::string, std::vector<std::uint8_t>> server_files() {
  std::map<std::string, std::vector<std::uint8_t>> out;
  for (const auto& archive : fixture_archives()) {
    for (const auto& f : archive.files) {
      // MappedWrongSize files belong here as well because their client copy has the wrong size;
      // Mapped files do not, since their client copy is used.
      if (f.from == BlockFrom::Server || f.from == BlockFrom::MappedWrongSize)
        out[internal_key(archive.stem, f.name)] = planned_bytes(f);
    }
  }
  return out;
}

// Example: stem "patch-5" and name "Character\Human\Skin.blp" give
// "patch-5/Character/Human/Skin.blp"; the archive name is used, not where().
std::string internal_key(const std::string& stem, const std::string& name) { return stem + "/" + slashed(name); }

}  // namespace gf::test
