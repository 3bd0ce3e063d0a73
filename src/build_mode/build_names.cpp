#include "build_mode/build_names.h"

#include "common/text.h"

namespace gf {
namespace {

bool ends_with_ignoring_ascii_case(std::string_view name, std::string_view suffix) {
  return name.size() >= suffix.size() && equals_ignoring_ascii_case(name.substr(name.size() - suffix.size()), suffix);
}

}  // namespace

bool is_mpq(std::string_view name) { return ends_with_ignoring_ascii_case(name, ".mpq"); }

bool is_free_passthrough(std::string_view name) {
  return ends_with_ignoring_ascii_case(name, ".dll") || ends_with_ignoring_ascii_case(name, ".conf") ||
         ends_with_ignoring_ascii_case(name, ".wtf");
}

std::string_view strip_version_folder(std::string_view name) {
  // The folder is fixed, whatever server version the job has.
  const std::size_t folder = kServerVersion.size();
  if (name.size() > folder && name.starts_with(kServerVersion) && name[folder] == '/') return name.substr(folder + 1);
  return name;
}

std::string archive_file_name(const std::filesystem::path& dest) {
  const std::string name = path_display(dest.filename());
  // A destination ending in a separator, "." or ".." has no file name of its own.
  return name.empty() || name == "." || name == ".." ? "output.mpq" : name;
}

// Only the catalog's own two spellings are cut (patch-3.mpq, sound.MPQ), though is_mpq takes
// any case: the stem keys the free-files tree and the embedded data, which were made for those
// names; a spelling no catalog entry has (PATCH-3.Mpq) is left whole rather than guessed at.
std::string archive_stem(std::string_view file_name) {
  std::string_view stem = file_name;
  while (stem.ends_with(".mpq")) stem.remove_suffix(4);
  while (stem.ends_with(".MPQ")) stem.remove_suffix(4);
  return std::string(stem);
}

}  // namespace gf
