/*
 * Holds the catalog as two fixed tables, plug-ins first and then the versioned files, and derives
 * from one entry both its path inside a source and its place in the game folder. mod_file_catalog
 * joins the tables in that order, and later filtering keeps it. source_rel_path and dest_path both
 * test in_data first, so an in_data entry sits under Data on both sides.
 */
#include "catalog/catalog.h"

namespace gf {
namespace {

// name, desc_key, in_data, versioned, required, always
constexpr std::array<ModFile, 7> kVersionedFiles = {{
    {"realmlist.wtf", "desc.realmlist", false, true, true, true},
    {"patch-3.mpq", "desc.patch3", true, true, false, false},
    {"patch-4.mpq", "desc.patch4", true, true, false, false},
    {"patch-5.mpq", "desc.patch5", true, true, false, false},
    {"patch-6.mpq", "desc.patch6", true, true, false, false},
    {"patch-7.mpq", "desc.patch7", true, true, false, false},
    {"sound.MPQ", "desc.sound", true, true, false, false},
}};

}  // namespace

// Every plug-in row has in_data and versioned false, so its source path is the bare name and it
// installs at the game folder root; only the first row is required.
const std::array<ModFile, 8> kPluginFiles = {{
    {"VanillaHelpers.dll", "desc.vanillahelpers", false, false, true, false},
    {"no1600x1200.dll", "desc.no1600x1200", false, false, false, false},
    {"nampower.dll", "desc.nampower", false, false, false, false},
    {"perf_boost.dll", "desc.perf_boost", false, false, false, false},
    {"SuperWoWhook.dll", "desc.superwow", false, false, false, false},
    {"UnitXP_SP3.dll", "desc.unitxp", false, false, false, false},
    {"d3d11.dll", "desc.d3d11", false, false, false, false},
    {"dxvk.conf", "desc.dxvkconf", false, false, false, false},
}};

// Plug-ins come before versioned files, and callers that filter this list keep that order.
std::vector<ModFile> mod_file_catalog() {
  std::vector<ModFile> files(kPluginFiles.begin(), kPluginFiles.end());
  files.insert(files.end(), kVersionedFiles.begin(), kVersionedFiles.end());
  return files;
}

// Example with version "1172": patch-3.mpq gives "1172/Data/patch-3.mpq", realmlist.wtf gives
// "1172/realmlist.wtf", and nampower.dll gives just "nampower.dll".
std::string source_rel_path(const ModFile& file, std::string_view version) {
  const std::string name(file.name);
  if (file.in_data) return std::string(version) + "/Data/" + name;
  if (file.versioned) return std::string(version) + "/" + name;
  return name;
}

// Unlike the source path, the version takes no part here, so every version installs to the same
// place.
std::filesystem::path dest_path(const std::filesystem::path& game_path, const ModFile& file) {
  if (file.in_data) return game_path / "Data" / std::string(file.name);
  return game_path / std::string(file.name);
}

}  // namespace gf
