/*
 * Forks a Python server script whose port file and request log live in a private temporary folder,
 * then polls until the script writes its port or exits. url() joins scheme, loopback address and
 * port. requests() rereads the log on each call, so received() sees requests up to the moment of
 * asking. The destructor sends SIGTERM and reaps the child.
 */
#include "support/http_server.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "support/hang_deadline.h"

namespace gf::test {
namespace {

constexpr auto kPollPause = std::chrono::milliseconds(10);

std::filesystem::path script_path() { return source_dir() / "tests" / "support" / "http_server.py"; }

}  // namespace

HttpServer::HttpServer(const std::filesystem::path& root) : root_(root) { start({}); }

HttpServer::HttpServer(const std::filesystem::path& root, const std::filesystem::path& cert,
                       const std::filesystem::path& key)
    : root_(root), scheme_("https") {
  start({"--cert", cert.string(), "--key", key.string()});
}

void HttpServer::start(const std::vector<std::string>& extra_args) {
  // The clients honour proxy settings from the environment; this server is local.
  ::setenv("no_proxy", "127.0.0.1,localhost", 1);
  ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
  // The script writes its port here; a missing or empty file makes the read fail and the loop
  // tries again.
  const auto port_file = work_ / "port";
  const std::string python = GF_TEST_SERVER_PYTHON;
  std::vector<std::string> args = {python,      script_path().string(), "--root", root_.string(), "--port-file",
                                   port_file.string(), "--log", (work_ / "requests.log").string()};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("cannot start the test HTTP server");
  if (pid_ == 0) {
    // The server goes with the test process, even when that one crashes.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::execv(python.c_str(), argv.data());
    ::_exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + kHangDeadline;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    // A child that already exited fails the start at once; pid_ is cleared so the destructor
    // signals no reaped process.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("the test HTTP server exited at start (wait status " + std::to_string(status) + ")");
    }
    std::ifstream in(port_file);
    int port = 0;
    if (in >> port && port > 0) {
      port_ = static_cast<std::uint16_t>(port);
      return;
    }
    std::this_thread::sleep_for(kPollPause);
  }
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
  throw std::runtime_error("the test HTTP server wrote no port to " + port_file.string() + " within " +
                           std::to_string(kHangDeadline.count()) + " s of its start");
}

HttpServer::~HttpServer() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

std::string HttpServer::url(std::string_view path) const {
  return scheme_ + "://127.0.0.1:" + std::to_string(port_) + "/" + std::string(path);
}

std::vector<std::string> HttpServer::requests() const {
  std::vector<std::string> lines;
  std::ifstream in(work_ / "requests.log");
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool HttpServer::received(std::string_view request) const {
  const auto seen = requests();
  return std::ranges::find(seen, request) != seen.end();
}

// Opening the log for writing truncates it, and the temporary stream closes at once.
void HttpServer::clear_requests() const { std::ofstream(work_ / "requests.log", std::ios::trunc); }

void make_self_signed_certificate(const std::filesystem::path& cert, const std::filesystem::path& key) {
  // The key is unencrypted (-nodes) and the certificate lasts two days; both paths are
  // single-quoted for the shell.
  const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -addext "
                              "subjectAltName=IP:127.0.0.1 -keyout '" +
                              key.string() + "' -out '" + cert.string() + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl req failed");
}

}  // namespace gf::test
