/*
 * Sets the starting value of every setting. game_path, selected_files and client_335_path keep the
 * empty values of their member initializers.
 */
#include "config/config.h"

#include "catalog/server_version.h"

namespace gf {

Config Config::defaults() {
  Config config;
  config.source_mode = SourceMode::Build;
  config.local_source_dir = "mock-server-files-path";
  config.remote_base_url = "https://files.glimmerfen.net/files/";
  config.free_files_manifest_url = "https://glimmerfen.net/free-files/manifest.json";
  config.language = "pt-BR";
  config.disclaimer_accepted = false;
  config.version = kServerVersion;
  config.vanilla_tweaks = Tweaks{};
  config.server_patch = ServerPatch{};
  return config;
}

}  // namespace gf
