#pragma once
// One progress bar for a content archive: first the download of its free-files archive,
// then the building, the download's size counting as the first part of the total.
#include <cstdint>

#include "common/progress.h"
#include "mpq/mpq_writer.h"

namespace gf {

class BuildProgress {
 public:
  BuildProgress(ProgressFn caller, std::uint64_t recipe_total)
      : caller_(std::move(caller)), recipe_total_(recipe_total) {}

  // For the free-files download: (done, true, download total + recipe total).
  ProgressFn ensure_adapter();
  // For the writer: (done + download total, true, total + download total).
  MpqBuildProgress build_adapter();
  // The last report, done equal to total.
  void finish() const;

 private:
  void report(std::uint64_t done, std::uint64_t total) const {
    if (caller_) caller_(done, true, total);
  }

  ProgressFn caller_;
  std::uint64_t recipe_total_;
  std::uint64_t base_ = 0;  // the download's size once it has reported
};

}  // namespace gf
