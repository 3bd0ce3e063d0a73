#pragma once
// The settings records, their defaults, and where the settings file lies.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace gf {

enum class SourceMode { Local, Remote, Build };

struct Tweaks {
  bool enabled = true;
  float fov = 1.925f;
  float farclip = 10000.0f;
  float frilldistance = 300.0f;
  float nameplatedistance = 41.0f;
  std::int32_t soundchannels = 64;
  std::optional<float> maxcameradistance;
  bool no_fov = false;
  bool no_farclip = false;
  bool no_frilldistance = false;
  bool no_sound_in_background = false;
  bool no_quickloot = false;
  bool no_nameplatedistance = false;
  bool no_soundchannels = false;
  bool no_largeaddressaware = false;
  bool no_cameraskipfix = false;
  bool operator==(const Tweaks&) const = default;
};

struct ServerPatch {
  bool enabled = true;
  bool operator==(const ServerPatch&) const = default;
};

struct Config {
  SourceMode source_mode = SourceMode::Build;
  std::string local_source_dir;
  std::string remote_base_url;
  std::string free_files_manifest_url;
  std::string language;
  bool disclaimer_accepted = false;
  std::string game_path;
  std::string version;
  std::vector<std::string> selected_files;
  std::string client_335_path;
  Tweaks vanilla_tweaks;
  ServerPatch server_patch;

  // Every setting at its default value.
  static Config defaults();
  bool operator==(const Config&) const = default;
};

// The folder that holds the settings file and the cache: the folder of the
// executable at `exe_path`, or the working folder (".") when that path is not
// known or is a root.
std::filesystem::path settings_base_folder(const std::optional<std::filesystem::path>& exe_path);

std::filesystem::path config_path();
std::filesystem::path free_files_cache_dir();
std::filesystem::path config_path_in(const std::filesystem::path& base);
std::filesystem::path free_files_cache_dir_in(const std::filesystem::path& base);

// A settings file larger than this is not read (the program writes well under a kilobyte).
inline constexpr std::size_t kMaxSettingsFileBytes = std::size_t{1} << 20;

// The settings from `config_path`, or the defaults when the file cannot be used.
Config load_config();
Status save_config(const Config& config);

// The same for a settings file at an explicit place.
Config load_config_from(const std::filesystem::path& file);
Status save_config_to(const Config& config, const std::filesystem::path& file);

// The settings read from a TOML document's text; absent when the text is not a
// valid settings document.
std::optional<Config> parse_config(std::string_view text);
// The whole settings document; fails only on a text that is not valid UTF-8.
Result<std::string> config_document(const Config& config);

}  // namespace gf
