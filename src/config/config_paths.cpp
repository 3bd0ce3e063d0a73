#include <system_error>

#include "config/config.h"

namespace gf {
namespace {

std::optional<std::filesystem::path> running_executable() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return std::nullopt;
  return exe;
}

}  // namespace

std::filesystem::path settings_base_folder(const std::optional<std::filesystem::path>& exe_path) {
  if (!exe_path || exe_path->empty()) return ".";
  // A root has no parent of its own; std::filesystem would give the root back.
  if (exe_path->has_root_path() && !exe_path->has_relative_path()) return ".";
  // A bare file name gives an empty parent, which joins into a path relative
  // to the working folder.
  return exe_path->parent_path();
}

std::filesystem::path config_path_in(const std::filesystem::path& base) { return base / "glimmerfen.toml"; }

std::filesystem::path free_files_cache_dir_in(const std::filesystem::path& base) { return base / "cache" / "free-files"; }

std::filesystem::path config_path() { return config_path_in(settings_base_folder(running_executable())); }

std::filesystem::path free_files_cache_dir() { return free_files_cache_dir_in(settings_base_folder(running_executable())); }

}  // namespace gf
