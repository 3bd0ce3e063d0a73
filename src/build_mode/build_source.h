#pragma once
// The source of build mode: the content archives are built from the embedded recipes,
// their blocks taken from the free-files tree, the 3.3.5a client and the embedded game
// data; plug-ins, dxvk.conf and realmlist.wtf come from the web folder of the free-files
// manifest (or the server source when there is no manifest URL); everything else comes
// from the server source.
#include <filesystem>
#include <string>
#include <string_view>

#include "build_mode/client335_index.h"
#include "config/config.h"
#include "mpq/recipe.h"
#include "source/file_source.h"

namespace gf {

class BuildSource final : public FileSource {
 public:
  BuildSource(FileSourcePtr server, FileSourcePtr free_web, FileSourcePtr free_files, Client335Index clients);

  std::string describe() const override;
  std::string locate(std::string_view name) const override;
  std::optional<std::uint64_t> size(std::string_view name) const override;
  bool exists(std::string_view name) const override;
  std::vector<std::string> list(std::string_view prefix) const override;
  // Builds a content archive (never "already up to date"); other names are fetched from
  // the source they are routed to.
  Result<bool> fetch(std::string_view name, const std::filesystem::path& dest, const CancelFlag& cancel,
                     const ProgressFn& progress) const override;
  // Fetches into a private temporary folder and reads the file back.
  Result<std::vector<std::uint8_t>> read(std::string_view name) const override;
  Status ensure(std::string_view name, const CancelFlag& cancel, const ProgressFn& progress) const override;

  const FileSource& server() const { return *server_; }
  const FileSource& free_web() const { return *free_web_; }
  const FileSource& free_files() const { return *free_files_; }
  const Client335Index& clients() const { return clients_; }

 private:
  // The source that serves a name that is not a content archive, and the name to ask it for.
  std::pair<const FileSource*, std::string_view> route(std::string_view name) const;
  Result<bool> fetch_archive(const std::filesystem::path& dest, const CancelFlag& cancel,
                             const ProgressFn& progress) const;

  FileSourcePtr server_;
  FileSourcePtr free_web_;
  FileSourcePtr free_files_;
  Client335Index clients_;
};

// Makes the build-mode source: the server source by `source_from_mode`, the free-files
// source and the web source of the manifest's folder when the manifest URL is not blank
// (else both are the server source), and the index of the 3.3.5a client. The first step
// that fails gives its text.
Result<FileSourcePtr> build_source(SourceMode mode, std::string_view local_dir, std::string_view base_url,
                                   std::string_view free_files_url, const std::filesystem::path& cache_dir,
                                   std::string_view client_335);

// The bytes of one recipe block of the archive with this stem: "wotlk:" from the 3.3.5a
// client, "internal:" from the mapping table, the embedded files or the server source,
// anything else from the free-files tree. No client copy longer than the row is read.
Result<std::vector<std::uint8_t>> resolve_block(const RecipeRow& row, const BuildSource& source,
                                                std::string_view stem);

}  // namespace gf
