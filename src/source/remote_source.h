#pragma once
// The web-server source: the names of a local folder, served below a base URL. Its size
// and existence look-ups, which take no cancel flag, watch the flag of the job running on
// the calling thread (see common/job_cancel.h).
#include <string>

#include "source/file_source.h"
#include "source/http_client.h"

namespace gf {

class RemoteSource final : public FileSource {
 public:
  // `base_url` must already have lost its trailing '/' and must not be empty.
  RemoteSource(std::string base_url, HttpClient client) : base_url_(std::move(base_url)), client_(std::move(client)) {}

  std::string describe() const override;
  std::string locate(std::string_view name) const override;
  std::optional<std::uint64_t> size(std::string_view name) const override;
  bool exists(std::string_view name) const override;
  std::vector<std::string> list(std::string_view prefix) const override;
  Result<bool> fetch(std::string_view name, const std::filesystem::path& dest, const CancelFlag& cancel,
                     const ProgressFn& progress) const override;
  Result<std::vector<std::uint8_t>> read(std::string_view name) const override;
  Status ensure(std::string_view name, const CancelFlag& cancel, const ProgressFn& progress) const override;

  const std::string& base_url() const { return base_url_; }

 private:
  std::string url_of(std::string_view name) const;

  std::string base_url_;
  HttpClient client_;
};

// The base URL with every trailing '/' removed (possibly empty).
std::string strip_trailing_slashes(std::string_view url);

// A web-server source on `base_url` with the given client; refuses a URL that
// is empty once its trailing '/' are gone with "base URL must not be empty".
Result<FileSourcePtr> make_remote_source(std::string_view base_url, HttpClient client);

}  // namespace gf
