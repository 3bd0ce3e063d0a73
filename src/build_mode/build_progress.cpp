/*
 * Folds the free-files download and the archive build into one bar, each build report offset by
 * the download's size.
 */
#include "build_mode/build_progress.h"

namespace gf {

ProgressFn BuildProgress::ensure_adapter() {
  return [this](std::uint64_t done, bool known, std::uint64_t total) {
    // An unknown total, or one below done, falls back to done.
    const std::uint64_t adjusted = known && total >= done ? total : done;
    base_ = adjusted;
    report(done, adjusted + recipe_total_);
  };
}

MpqBuildProgress BuildProgress::build_adapter() {
  return [this](std::uint64_t done, std::uint64_t total) { report(done + base_, total + base_); };
}

void BuildProgress::finish() const { report(recipe_total_ + base_, recipe_total_ + base_); }

}  // namespace gf
