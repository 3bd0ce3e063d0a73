/*
 * Defines the messages that a worker sends to its front end. They are joined in the WorkerMsg
 * variant and carried over a Sender and Receiver channel.
 */
#pragma once
// The messages an install or restore worker sends to its front end.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "common/channel.h"

namespace gf {

namespace msg {
struct Started {};
struct FileStarted {
  std::string name;
};
struct FileProgress {
  std::uint64_t done = 0;
  std::string name;
  // Absent when neither the transfer nor the job knows the file's size.
  std::optional<std::uint64_t> total;
};
struct FileDone {
  std::string name;
  bool up_to_date = false;
};
struct Overall {
  std::uint64_t done = 0;
  std::uint64_t total = 0;  // 0: not known
};
struct Log {
  std::string text;
};
struct Failed {
  // fail_job always fills this with the name of the failing file or folder.
  std::optional<std::string> file;
  std::string message;
};
// Finished, Cancelled and Failed each end a job's messages.
struct Finished {};
struct Cancelled {};
}  // namespace msg

using WorkerMsg = std::variant<msg::Started, msg::FileStarted, msg::FileProgress, msg::FileDone, msg::Overall,
                               msg::Log, msg::Failed, msg::Finished, msg::Cancelled>;

using WorkerSender = Sender<WorkerMsg>;
using WorkerReceiver = Receiver<WorkerMsg>;

}  // namespace gf
