/*
 * Assembles the build-mode source and routes each name by its kind. A content archive (".mpq") is
 * built by fetch_archive; plug-in and config names go to the free-files web folder, and all others
 * go to the server source. build_source makes the server source, then the manifest-based sources
 * when a URL is given, then the client index, and stops at the first failure.
 */
#include "build_mode/build_source.h"

#include "build_mode/build_names.h"
#include "common/text.h"
#include "source/free_files_source.h"
#include "source/http_client.h"
#include "source/remote_source.h"
#include "source/source_factory.h"

namespace gf {
namespace {

// The folder of the manifest URL: trailing '/' removed, cut before the last '/', and
// trailing '/' removed again (a URL without '/' gives empty text).
std::string manifest_folder_url(std::string_view manifest_url) {
  const std::string trimmed = strip_trailing_slashes(manifest_url);
  const auto slash = trimmed.rfind('/');
  if (slash == std::string::npos) return {};
  return strip_trailing_slashes(std::string_view(trimmed).substr(0, slash));
}

}  // namespace

BuildSource::BuildSource(FileSourcePtr server, FileSourcePtr free_web, FileSourcePtr free_files, Client335Index clients)
    : server_(std::move(server)),
      free_web_(std::move(free_web)),
      free_files_(std::move(free_files)),
      clients_(std::move(clients)) {}

Result<FileSourcePtr> build_source(SourceMode mode, std::string_view local_dir, std::string_view base_url,
                                   std::string_view free_files_url, const std::filesystem::path& cache_dir,
                                   std::string_view client_335) {
  auto server = source_from_mode(mode, local_dir, base_url);
  if (!server) return fail(std::move(server).error());
  // With a blank manifest URL, both free-files roles fall back to the server source.
  FileSourcePtr free_files = *server;
  FileSourcePtr free_web = *server;
  if (!is_unicode_blank(free_files_url)) {
    auto tree = FreeFilesSource::create(std::string(free_files_url), cache_dir);
    if (!tree) return fail(std::move(tree).error());
    free_files = std::move(*tree);
    auto client = with_user_agent();
    if (!client) return fail(std::move(client).error());
    // The web source serves the folder that holds the manifest, so passthrough names resolve
    // beside it.
    auto web = make_remote_source(manifest_folder_url(free_files_url), std::move(*client));
    if (!web) return fail(std::move(web).error());
    free_web = std::move(*web);
  }
  auto clients = Client335Index::build(client_335);
  if (!clients) return fail(std::move(clients).error());
  return std::make_shared<BuildSource>(std::move(*server), std::move(free_web), std::move(free_files),
                                       std::move(*clients));
}

std::pair<const FileSource*, std::string_view> BuildSource::route(std::string_view name) const {
  // The web folder is not split by version, so a leading kServerVersion folder is dropped before
  // asking it.
  if (is_free_passthrough(name)) return {free_web_.get(), strip_version_folder(name)};
  return {server_.get(), name};
}

std::string BuildSource::describe() const { return "build (clients + " + server_->describe() + ")"; }

std::string BuildSource::locate(std::string_view name) const {
  // An archive is located by the server source even though fetch builds it rather than downloading
  // it.
  if (is_mpq(name)) return server_->locate(name);
  const auto [source, routed] = route(name);
  return source->locate(routed);
}

std::optional<std::uint64_t> BuildSource::size(std::string_view name) const {
  // A content archive's size is known only once it has been built.
  if (is_mpq(name)) return std::nullopt;
  const auto [source, routed] = route(name);
  return source->size(routed);
}

bool BuildSource::exists(std::string_view name) const {
  // Any archive name counts as present, since it is built from a recipe on demand.
  if (is_mpq(name)) return true;
  const auto [source, routed] = route(name);
  return source->exists(routed);
}

// Listing comes from the server source alone, so built archives appear only if the server lists
// them.
std::vector<std::string> BuildSource::list(std::string_view prefix) const { return server_->list(prefix); }

Result<bool> BuildSource::fetch(std::string_view name, const std::filesystem::path& dest, const CancelFlag& cancel,
                                const ProgressFn& progress) const {
  // Cancellation is checked once here, before either the build or the routed fetch starts.
  if (is_cancelled(cancel)) return fail(kCancelled);
  if (is_mpq(name)) return fetch_archive(dest, cancel, progress);
  const auto [source, routed] = route(name);
  return source->fetch(routed, dest, cancel, progress);
}

// There is nothing to prepare in advance, because fetch_archive ensures the free-files tree
// itself.
Status BuildSource::ensure(std::string_view, const CancelFlag&, const ProgressFn&) const { return {}; }

}  // namespace gf
