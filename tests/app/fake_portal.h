#pragma once
// A private session bus (a real dbus-daemon) with a stand-in for the desktop
// portal's FileChooser on it, for the folder picker's tests.
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace gf::test {

// A dbus-daemon of its own; its address is what DBUS_SESSION_BUS_ADDRESS takes.
class PrivateBus {
 public:
  explicit PrivateBus(const std::filesystem::path& folder);
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;
  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

// What OpenFile was asked.
struct OpenFileRequest {
  std::string title;
  std::string handle_token;
  bool directory = false;
  bool modal = false;
  std::optional<std::string> current_folder;  // without its terminating NUL
};

// Owns org.freedesktop.portal.Desktop on the bus and answers OpenFile: with
// Response `response` and `uri` as the one chosen URI, or, when
// `no_backend`, with the UnknownMethod error of a portal without a backend.
class FakePortal {
 public:
  struct Behaviour {
    std::uint32_t response = 0;
    std::string uri;
    bool no_backend = false;
  };
  FakePortal(const std::string& bus_address, Behaviour behaviour);
  ~FakePortal();
  FakePortal(const FakePortal&) = delete;
  FakePortal& operator=(const FakePortal&) = delete;

  std::optional<OpenFileRequest> request() const;

 private:
  void serve(void* connection);

  Behaviour behaviour_;
  std::atomic<bool> stop_ = false;
  mutable std::mutex mutex_;
  std::optional<OpenFileRequest> request_;
  std::thread thread_;
};

}  // namespace gf::test
