#include "source/remote_source.h"

#include <sys/stat.h>

#include "common/job_cancel.h"
#include "source/transfer.h"

namespace gf {
namespace {

std::string status_failure(long status, std::string_view url) {
  return "HTTP status " + std::to_string(status) + " for " + std::string(url);
}

// The length the file system reports for the path, following symbolic links.
std::optional<std::uint64_t> length_on_disk(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace

std::string strip_trailing_slashes(std::string_view url) {
  while (!url.empty() && url.back() == '/') url.remove_suffix(1);
  return std::string(url);
}

Result<FileSourcePtr> make_remote_source(std::string_view base_url, HttpClient client) {
  std::string base = strip_trailing_slashes(base_url);
  if (base.empty()) return fail("base URL must not be empty");
  return std::make_shared<RemoteSource>(std::move(base), std::move(client));
}

std::string RemoteSource::url_of(std::string_view name) const { return base_url_ + "/" + std::string(name); }

std::string RemoteSource::describe() const { return base_url_; }

std::string RemoteSource::locate(std::string_view name) const { return url_of(name); }

// A job's cancel ends these look-ups too: the job asks for every size before its first
// transfer, and a server that never answers would otherwise hold it for the stall limit.
std::optional<std::uint64_t> RemoteSource::size(std::string_view name) const {
  return head_content_length(client_, url_of(name), JobCancelScope::of_this_thread());
}

bool RemoteSource::exists(std::string_view name) const {
  auto answer = client_.head(url_of(name), JobCancelScope::of_this_thread());
  return answer && is_success_status(answer->status);
}

// A web server cannot be listed; these are the two files a restore takes
// from under "original".
std::vector<std::string> RemoteSource::list(std::string_view prefix) const {
  const std::string base(prefix);
  return {base + "/realmlist.wtf", base + "/Data/sound.MPQ"};
}

Result<bool> RemoteSource::fetch(std::string_view name, const std::filesystem::path& dest, const CancelFlag& cancel,
                                 const ProgressFn& progress) const {
  const std::string url = url_of(name);
  const auto head_size = head_content_length(client_, url, cancel);
  // Up to date means the same length as the server's; contents are not compared.
  if (head_size && length_on_disk(dest) == head_size) return true;
  std::optional<PartialFile> file;
  const HttpClient::AnswerHandler on_answer = [&](const HttpAnswer& answer) -> Status {
    if (!is_success_status(answer.status)) return fail(status_failure(answer.status, url));
    const std::uint64_t total = parse_content_length(answer.headers).value_or(head_size.value_or(0));
    auto created = PartialFile::create(dest, total, cancel, progress);
    if (!created) return fail(std::move(created).error());
    file.emplace(std::move(*created));
    return file->check_cancel();
  };
  const HttpClient::BodyHandler on_body = [&](std::span<const std::uint8_t> bytes) -> Status {
    if (auto written = file->write(bytes); !written) return written;
    return file->check_cancel();
  };
  // A cancel that cut the HEAD short, or came after it, stops the GET before it is sent, so
  // nothing is made.
  auto outcome = client_.get(url, on_answer, on_body, cancel);
  if (!outcome) {
    // As with a local copy, only a cancel deletes what arrived (check_cancel already did when
    // a handler saw the flag); a body that broke off stays in the partial file as far as it got.
    if (outcome.error().stage == HttpFailure::Stage::Cancelled && file) file->discard();
    return fail(std::move(outcome).error().text);
  }
  if (auto finished = file->finish(); !finished) return fail(std::move(finished).error());
  return false;
}

Result<std::vector<std::uint8_t>> RemoteSource::read(std::string_view name) const {
  const std::string url = url_of(name);
  std::vector<std::uint8_t> body;
  const HttpClient::AnswerHandler on_answer = [&](const HttpAnswer& answer) -> Status {
    if (!is_success_status(answer.status)) return fail(status_failure(answer.status, url));
    return {};
  };
  const HttpClient::BodyHandler on_body = [&](std::span<const std::uint8_t> bytes) -> Status {
    body.insert(body.end(), bytes.begin(), bytes.end());
    return {};
  };
  if (auto outcome = client_.get(url, on_answer, on_body, never_cancelled()); !outcome)
    return fail(std::move(outcome).error().text);
  return body;
}

Status RemoteSource::ensure(std::string_view, const CancelFlag&, const ProgressFn&) const { return {}; }

}  // namespace gf
