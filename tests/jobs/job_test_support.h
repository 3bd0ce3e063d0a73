#pragma once
// Helpers for the worker tests: running a job on the test's thread, the
// messages rendered one a line for comparison, and a folder source whose sizes
// and cancellation can be steered.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "jobs/jobs.h"
#include "source/file_source.h"
#include "source/local_source.h"
#include "support/catalog_file.h"

namespace gf::test {

inline constexpr std::uint64_t MiB = 1048576;

// A number as the rendered messages write it.
inline std::string n(std::uint64_t v) { return std::to_string(v); }

std::string render(const WorkerMsg& message);

// Every message left in the queue, rendered; stops when it is empty or closed.
std::vector<std::string> drain(WorkerReceiver& messages);

std::vector<std::string> run_install_rendered(InstallJob job, const CancelFlag& cancel = make_cancel_flag());
std::vector<std::string> run_restore_rendered(const std::filesystem::path& game_path, const FileSourcePtr& source,
                                              const CancelFlag& cancel = make_cancel_flag());

// A local folder that can hide sizes and set the job's CancelFlag from inside a transfer.
class SteeredSource final : public FileSource {
 public:
  explicit SteeredSource(std::filesystem::path root) : local_(std::move(root)) {}

  std::set<std::string> unknown_sizes;
  // The name whose transfer sets the flag once a report reaches `cancel_at` bytes.
  std::string cancel_in;
  std::uint64_t cancel_at = 0;
  // Called with the name at the start of every fetch.
  std::function<void(std::string_view)> on_fetch;

  std::string describe() const override { return local_.describe(); }
  std::string locate(std::string_view name) const override { return local_.locate(name); }
  std::optional<std::uint64_t> size(std::string_view name) const override;
  bool exists(std::string_view name) const override { return local_.exists(name); }
  std::vector<std::string> list(std::string_view prefix) const override { return local_.list(prefix); }
  Result<bool> fetch(std::string_view name, const std::filesystem::path& dest, const CancelFlag& cancel,
                     const ProgressFn& progress) const override;
  Result<std::vector<std::uint8_t>> read(std::string_view name) const override { return local_.read(name); }
  Status ensure(std::string_view name, const CancelFlag& cancel, const ProgressFn& progress) const override {
    return local_.ensure(name, cancel, progress);
  }

 private:
  LocalSource local_;
};

}  // namespace gf::test
