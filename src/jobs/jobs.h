#pragma once
// The install and restore jobs, each run on a worker thread of its own.
#include <filesystem>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "common/progress.h"
#include "common/result.h"
#include "config/config.h"
#include "jobs/worker_msg.h"
#include "source/file_source.h"

namespace gf {

struct InstallJob {
  std::string game_path;
  std::string version;
  std::vector<ModFile> files;  // in catalog order
  Tweaks tweaks;
  bool server_patch = false;
  FileSourcePtr source;
};

struct RestoreJob {
  std::string game_path;
  FileSourcePtr source;
};

void install_thread_main(InstallJob job, WorkerSender sender, CancelFlag cancel);
void restore_thread_main(RestoreJob job, WorkerSender sender, CancelFlag cancel);

void run_install(InstallJob job, const WorkerSender& sender, const CancelFlag& cancel);
void run_restore(const std::string& game_path, const FileSourcePtr& source, const WorkerSender& sender,
                 const CancelFlag& cancel);

}  // namespace gf
