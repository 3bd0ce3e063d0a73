/*
 * Renders each WorkerMsg alternative as one text line for comparison. It runs install and restore
 * jobs to completion on the caller's thread through a fresh channel and drains what they sent. It
 * also implements SteeredSource's size and fetch, which add hidden sizes, a fetch hook and
 * cancellation at a byte threshold to a LocalSource.
 */
#include "job_test_support.h"

#include <gtest/gtest.h>

#include <utility>

namespace gf::test {
namespace {

// An unknown total renders as "?", as in "FileProgress dxvk.conf 0/?".
std::string total_text(const std::optional<std::uint64_t>& total) {
  return total ? std::to_string(*total) : std::string("?");
}

struct Renderer {
  std::string operator()(const msg::Started&) const { return "Started"; }
  std::string operator()(const msg::FileStarted& m) const { return "FileStarted " + m.name; }
  std::string operator()(const msg::FileProgress& m) const {
    return "FileProgress " + m.name + " " + std::to_string(m.done) + "/" + total_text(m.total);
  }
  std::string operator()(const msg::FileDone& m) const {
    return "FileDone " + m.name + (m.up_to_date ? " up to date" : " written");
  }
  std::string operator()(const msg::Overall& m) const {
    return "Overall " + std::to_string(m.done) + "/" + std::to_string(m.total);
  }
  std::string operator()(const msg::Log& m) const { return "Log " + m.text; }
  // A failure without a file renders "-" in the brackets.
  std::string operator()(const msg::Failed& m) const { return "Failed [" + m.file.value_or("-") + "] " + m.message; }
  std::string operator()(const msg::Finished&) const { return "Finished"; }
  std::string operator()(const msg::Cancelled&) const { return "Cancelled"; }
};

}  // namespace

std::string render(const WorkerMsg& message) { return std::visit(Renderer{}, message); }

std::vector<std::string> drain(WorkerReceiver& messages) {
  std::vector<std::string> out;
  while (auto m = messages.try_recv()) out.push_back(render(*m));
  return out;
}

// The job has already run to completion here, so a non-waiting drain collects every message it
// sent.
std::vector<std::string> run_install_rendered(InstallJob job, const CancelFlag& cancel) {
  auto [sender, receiver] = make_channel<WorkerMsg>();
  run_install(std::move(job), sender, cancel);
  return drain(receiver);
}

std::vector<std::string> run_restore_rendered(const std::filesystem::path& game_path, const FileSourcePtr& source,
                                              const CancelFlag& cancel) {
  auto [sender, receiver] = make_channel<WorkerMsg>();
  run_restore(game_path.string(), source, sender, cancel);
  return drain(receiver);
}

std::optional<std::uint64_t> SteeredSource::size(std::string_view name) const {
  // A hidden name reports no size, exactly as if the source could not tell it.
  if (unknown_sizes.contains(std::string(name))) return std::nullopt;
  return local_.size(name);
}

Result<bool> SteeredSource::fetch(std::string_view name, const std::filesystem::path& dest, const CancelFlag& cancel,
                                  const ProgressFn& progress) const {
  if (on_fetch) on_fetch(name);
  // The comparison uses the full source name, version folder included, such as
  // "1172/Data/patch-3.mpq".
  const bool steer = name == cancel_in;
  // Each report is forwarded before the flag is set, so the report that reaches cancel_at is still
  // rendered. With cancel_at 1 on d3d11.dll, the 1 MiB report appears and then the job sees the
  // cancel.
  auto steered = [&](std::uint64_t done, bool known, std::uint64_t total) {
    progress(done, known, total);
    if (steer && done >= cancel_at) cancel->store(true);
  };
  return local_.fetch(name, dest, cancel, steered);
}

}  // namespace gf::test
