// Reading a name of the build-mode source whole, through a fetch into a private folder.
#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "build_mode/build_source.h"
#include "common/errno_text.h"
#include "common/file_write.h"

namespace gf {
namespace {

// A folder that only this process can use, made with mkdtemp in $TMPDIR (or /tmp) and
// removed with everything in it at the end of the read: a predictable name in the shared
// temporary folder would let another user plant a link there.
class PrivateTempDir {
 public:
  static Result<PrivateTempDir> create() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base ? base : "/tmp") + "/glimmerfen_fetch_XXXXXX";
    if (!::mkdtemp(pattern.data())) return fail(errno_text(errno));
    return PrivateTempDir(std::move(pattern));
  }
  PrivateTempDir(PrivateTempDir&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  PrivateTempDir& operator=(PrivateTempDir&&) = delete;
  ~PrivateTempDir() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  explicit PrivateTempDir(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

// The file in the private folder keeps the name's last component, so that a content
// archive is built from the recipe of its own file name.
std::string last_component(std::string_view name) {
  const auto slash = name.rfind('/');
  std::string last(slash == std::string_view::npos ? name : name.substr(slash + 1));
  return last.empty() || last == "." || last == ".." ? "file" : last;
}

}  // namespace

Result<std::vector<std::uint8_t>> BuildSource::read(std::string_view name) const {
  auto folder = PrivateTempDir::create();
  if (!folder) return fail(folder.error());
  const std::filesystem::path file = folder->path() / last_component(name);
  if (auto fetched = fetch(name, file, never_cancelled(), ProgressFn{}); !fetched) return fail(fetched.error());
  return read_file_bytes(file);
}

}  // namespace gf
