/*
 * Turns the fixture plan into files on disk: the four-archive synthetic client, a server folder,
 * and a web root whose free-files trees are zipped, split into parts and described by a JSON
 * manifest. PublishedLayout runs the three writers in order once its temporary folders and HTTP
 * server are built, and keeps the manifest URL for the tests. Pass-through files go to both the
 * server folder and the web root with different text, so a test can tell which origin supplied
 * each one.
 */
#include "build_mode/fixture_layout.h"

#include <nlohmann/json.hpp>

#include "build_mode/fixture_plan.h"
#include "source/free_files_zip_fixture.h"
#include "source/sha256.h"
#include "support/temp_dir.h"

namespace gf::test {
namespace {

// SHA-256 of the bytes as hex text, used in the manifest for each part and for the whole zip.
std::string digest_of(std::span<const std::uint8_t> bytes) {
  Sha256 sha;
  sha.update(bytes);
  return sha.finish_hex();
}

}  // namespace

const std::vector<std::string>& passthrough_names() {
  static const std::vector<std::string> names = {"VanillaHelpers.dll", "no1600x1200.dll", "nampower.dll",
                                                 "perf_boost.dll",     "SuperWoWhook.dll", "UnitXP_SP3.dll",
                                                 "d3d11.dll",          "dxvk.conf",        "realmlist.wtf"};
  return names;
}

std::string passthrough_text(const std::string& origin, const std::string& name) {
  return origin + " copy of " + name + "\n";
}

// client_archives always names all four client archives, so each one is written even when the plan
// places no file in it.
void make_client(const std::filesystem::path& dir) {
  for (const auto& [file_name, files] : client_archives()) {
    StormArchiveOptions options;
    options.max_files = 16;
    write_storm_archive(dir / "Data" / file_name, files, options);
  }
}

void make_server_folder(const std::filesystem::path& dir) {
  for (const auto& [key, bytes] : server_files()) write_file(dir / key, bytes);
  for (const auto& name : passthrough_names()) write_file(dir / name, passthrough_text("local", name));
  for (const auto& [tree, files] : free_trees()) {
    for (const auto& [path, bytes] : files) write_file(dir / tree / path, bytes);
  }
}

std::string publish_free_files(const std::filesystem::path& www, const HttpServer& server) {
  nlohmann::json archives = nlohmann::json::array();
  for (const auto& [tree, files] : free_trees()) {
    std::vector<ZipEntry> entries;
    for (const auto& [path, bytes] : files) entries.push_back({path, std::string(bytes.begin(), bytes.end())});
    const auto zip = make_zip(entries);
    // Three parts of about a third each.
    nlohmann::json parts = nlohmann::json::array();
    // Adding one keeps the split at three parts or fewer: a 3000-byte zip gives a step of 1001 and
    // parts of 1001, 1001 and 998 bytes, while a 2-byte zip gives a step of 1 and only two parts.
    const std::size_t step = zip.size() / 3 + 1;
    for (std::size_t at = 0, i = 1; at < zip.size(); at += step, ++i) {
      const std::vector<std::uint8_t> piece(zip.begin() + static_cast<std::ptrdiff_t>(at),
                                            zip.begin() + static_cast<std::ptrdiff_t>(std::min(zip.size(), at + step)));
      // Parts are numbered from 1, e.g. free/parts/sound.z1 to free/parts/sound.z3.
      const std::string rel = "free/parts/" + tree + ".z" + std::to_string(i);
      write_file(www / rel, piece);
      parts.push_back({{"url", server.url(rel)}, {"size", piece.size()}, {"sha256", digest_of(piece)}});
    }
    archives.push_back({{"name", tree}, {"parts", parts}, {"sha256", digest_of(zip)}, {"size", zip.size()}});
  }
  write_file(www / "free" / "manifest.json", nlohmann::json{{"archives", archives}}.dump());
  for (const auto& name : passthrough_names()) write_file(www / "free" / name, passthrough_text("web", name));
  return server.url("free/manifest.json");
}

// Members are built in declaration order, so client, server and www exist, and web has been built
// on www's path, before this body runs.
PublishedLayout::PublishedLayout() {
  make_client(client.path());
  make_server_folder(server.path());
  manifest_url = publish_free_files(www.path(), web);
}

}  // namespace gf::test
