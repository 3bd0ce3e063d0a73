#pragma once
// Lays out what a build-mode install reads, from the fixture plan: the synthetic 3.3.5a
// client, the server folder and the free-files trees published on a web server.
#include <filesystem>
#include <string>
#include <vector>

#include "support/http_server.h"
#include "support/temp_dir.h"

namespace gf::test {

// The plug-ins, dxvk.conf and realmlist.wtf: the files build mode passes through.
const std::vector<std::string>& passthrough_names();
// What a pass-through file holds when it comes from `origin` ("web" or "local").
std::string passthrough_text(const std::string& origin, const std::string& name);

// <dir>/Data/{common,common-2,expansion,lichking}.MPQ, written by StormLib with listfiles.
void make_client(const std::filesystem::path& dir);

// The server folder: the "internal:" files it must serve, the pass-through files at its
// top (as build mode asks for them once the version folder is stripped), and the
// free-files trees as folders, which serve the "free:" blocks when no manifest URL is set.
void make_server_folder(const std::filesystem::path& dir);

// The free-files trees as zip files split into parts below <www>/free/parts, listed in
// <www>/free/manifest.json, with the pass-through files in <www>/free; gives the manifest
// URL on `server` (which serves <www>).
std::string publish_free_files(const std::filesystem::path& www, const HttpServer& server);

// All of the above in temporary folders, with the free-files trees on a running web server:
// what a test suite makes once and its tests share.
struct PublishedLayout {
  PublishedLayout();
  TempDir client;
  TempDir server;
  TempDir www;
  HttpServer web{www.path()};
  std::string manifest_url;
};

}  // namespace gf::test
