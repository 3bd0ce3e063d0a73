#pragma once
// Starts tests/support/http_server.py on a free 127.0.0.1 port, waits until it
// listens, and stops it again. See the script for the special paths it serves.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"

namespace gf::test {

class HttpServer {
 public:
  // Serves `root` over plain HTTP.
  explicit HttpServer(const std::filesystem::path& root);
  // Serves `root` over HTTPS with the given certificate and key (PEM files).
  HttpServer(const std::filesystem::path& root, const std::filesystem::path& cert, const std::filesystem::path& key);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:{port}/{path}" ("https" for a TLS server).
  std::string url(std::string_view path = "") const;
  // Every request so far as "METHOD /path", in arrival order.
  std::vector<std::string> requests() const;
  // Whether `request` ("METHOD /path") has arrived. The server notes a request as soon as it
  // has read it, before it answers (or never answers), so a test can wait for this to know
  // that the client waits on that request now.
  bool received(std::string_view request) const;
  void clear_requests() const;

 private:
  void start(const std::vector<std::string>& extra_args);

  std::filesystem::path root_;
  TempDir work_;
  std::string scheme_ = "http";
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
};

// Makes a self-signed certificate for 127.0.0.1 with `openssl req`.
void make_self_signed_certificate(const std::filesystem::path& cert, const std::filesystem::path& key);

}  // namespace gf::test
