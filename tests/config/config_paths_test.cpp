/*
 * Checks where settings live. settings_base_folder picks a folder from the executable's path, and
 * config_path_in and free_files_cache_dir_in append fixed names to it.
 */
#include <gtest/gtest.h>

#include "config/config.h"

namespace gf {
namespace {

TEST(ConfigPaths, BaseFolderRules) {
  // The folder is the path's parent. A bare name's empty parent gives relative paths, while "/"
  // and an unknown executable both give ".".
  EXPECT_EQ(settings_base_folder(std::filesystem::path("/opt/gf/glimmerfen-launcher")), "/opt/gf");
  EXPECT_EQ(settings_base_folder(std::filesystem::path("glimmerfen-launcher")), "");
  EXPECT_EQ(settings_base_folder(std::filesystem::path("/")), ".");
  EXPECT_EQ(settings_base_folder(std::nullopt), ".");

  EXPECT_EQ(config_path_in("/opt/gf"), "/opt/gf/glimmerfen.toml");
  EXPECT_EQ(free_files_cache_dir_in("/opt/gf"), "/opt/gf/cache/free-files");
  // Unknown executable: both lie in the working folder.
  EXPECT_EQ(config_path_in(settings_base_folder(std::nullopt)), "./glimmerfen.toml");
  EXPECT_EQ(free_files_cache_dir_in(settings_base_folder(std::nullopt)), "./cache/free-files");
  // A bare executable name gives paths relative to the working folder.
  EXPECT_EQ(config_path_in(settings_base_folder(std::filesystem::path("x"))), "glimmerfen.toml");
}

TEST(ConfigPaths, BesideTheRunningExecutable) {
  // /proc/self/exe is the Linux link to the running binary.
  const auto exe = std::filesystem::read_symlink("/proc/self/exe");
  EXPECT_EQ(config_path(), exe.parent_path() / "glimmerfen.toml");
  EXPECT_EQ(free_files_cache_dir(), exe.parent_path() / "cache" / "free-files");
}

}  // namespace
}  // namespace gf
