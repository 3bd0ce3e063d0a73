/*
 * Tests report_job, which drains a worker's message channel, prints each message worded for apply
 * or restore, and returns the exit code. The report helper fills a channel, drops the sender so
 * the receiver sees the end, and captures both streams. In these cases the code is 0 only when a
 * Finished arrived and no Failed or Cancelled came before or after it.
 */
#include "cli/job_report.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace gf {
namespace {

// The code starts at -1, so a code that report_job never set differs from both 0 and 1.
struct Printed {
  int code = -1;
  std::string out;
  std::string err;
};

// Sends the messages on a queue whose sender is then gone, and reports them.
Printed report(const std::vector<WorkerMsg>& messages, const JobWording& wording) {
  // Moving the sender into a scope that ends closes the queue, so report_job stops after the last
  // queued message instead of waiting for more.
  auto [sender, receiver] = make_channel<WorkerMsg>();
  for (const WorkerMsg& m : messages) sender.send(m);
  { auto gone = std::move(sender); }
  Printed printed;
  const CliOutput output{[&](std::string_view t) { printed.out += t; }, [&](std::string_view t) { printed.err += t; }};
  printed.code = report_job(receiver, wording, output);
  return printed;
}

struct LineCase {
  WorkerMsg message;
  std::string apply_out;
  std::string restore_out;
};

// Progress shows one decimal and both sizes, and is capped at 100% (3 MB of 2 MB). An unknown or
// zero total prints nothing, and restore prints no progress lines at all. Started prints nothing,
// and Log lines are indented two spaces under both wordings.
TEST(JobReport, PrintsEachMessageAsTheCommandWordsIt) {
  const LineCase cases[] = {
      {msg::Started{}, "", ""},
      {msg::FileStarted{"nampower.dll"}, "  - nampower.dll\n", "  \u2192 nampower.dll\n"},
      {msg::FileProgress{512, "a.mpq", 1024}, "\r    a.mpq: 50.0% (512 B/1.0 KB)   ", ""},
      {msg::FileProgress{3 << 20, "b", 2 << 20}, "\r    b: 100.0% (3.0 MB/2.0 MB)   ", ""},
      {msg::FileProgress{1, "c", 3}, "\r    c: 33.3% (1 B/3 B)   ", ""},
      {msg::FileProgress{2, "d", 3}, "\r    d: 66.7% (2 B/3 B)   ", ""},
      {msg::FileProgress{5, "e", std::nullopt}, "", ""},
      {msg::FileProgress{5, "f", 0}, "", ""},
      {msg::FileDone{"x.dll", false}, "    [ok] x.dll applied\n", "    [ok] x.dll restored\n"},
      {msg::FileDone{"x.dll", true}, "    [ok] x.dll (already up to date)\n", "    [ok] x.dll (already up to date)\n"},
      {msg::Overall{1, 8}, "\r    overall: 12.5% (1 B/8 B)   ", ""},
      {msg::Overall{9, 8}, "\r    overall: 100.0% (9 B/8 B)   ", ""},
      {msg::Overall{9, 0}, "", ""},
      {msg::Log{"removed: dlls.txt"}, "  removed: dlls.txt\n", "  removed: dlls.txt\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.apply_out + "|" + c.restore_out);
    const Printed apply = report({c.message, msg::Finished{}}, kApplyWording);
    EXPECT_EQ(apply.out, c.apply_out + "\nDone.\n");
    EXPECT_EQ(apply.err, "");
    EXPECT_EQ(apply.code, 0);
    const Printed restore = report({c.message, msg::Finished{}}, kRestoreWording);
    EXPECT_EQ(restore.out, c.restore_out + "\nDone.\n");
    EXPECT_EQ(restore.err, "");
    EXPECT_EQ(restore.code, 0);
  }
}

// A failure without a file name still prints "restoring " followed by an empty name. Both error
// texts begin with a blank line.
TEST(JobReport, FailureGoesToStandardErrorAndEndsWithOne) {
  const Printed apply = report({msg::Started{}, msg::FileStarted{"a"}, msg::Failed{"a", "No such file or directory"}},
                               kApplyWording);
  EXPECT_EQ(apply.out, "  - a\n");
  EXPECT_EQ(apply.err, "\nerror applying a: No such file or directory\n");
  EXPECT_EQ(apply.code, 1);

  const Printed restore = report({msg::Failed{std::nullopt, "boom"}}, kRestoreWording);
  EXPECT_EQ(restore.out, "");
  EXPECT_EQ(restore.err, "\nerror restoring : boom\n");
  EXPECT_EQ(restore.code, 1);
}

// Cancelled prints its own closing line to standard output and still exits 1.
TEST(JobReport, ExitCodeFollowsTheFinalMessage) {
  EXPECT_EQ(report({msg::Started{}, msg::Finished{}}, kApplyWording).code, 0);

  const Printed cancelled = report({msg::Started{}, msg::Cancelled{}}, kRestoreWording);
  EXPECT_EQ(cancelled.out, "\nCancelled.\n");
  EXPECT_EQ(cancelled.code, 1);

  // A worker that stops without its last message.
  EXPECT_EQ(report({}, kApplyWording).code, 1);
  const Printed cut_short = report({msg::Started{}, msg::FileStarted{"a"}, msg::FileDone{"a", false}}, kApplyWording);
  EXPECT_EQ(cut_short.out, "  - a\n    [ok] a applied\n");
  EXPECT_EQ(cut_short.code, 1);

  // Finished does not end the loop; a failure seen anywhere still decides.
  EXPECT_EQ(report({msg::Failed{"a", "x"}, msg::Finished{}}, kApplyWording).code, 1);
  EXPECT_EQ(report({msg::Cancelled{}, msg::Finished{}}, kApplyWording).code, 1);
}

// report_job blocks until the sender, owned by the thread's lambda, is destroyed when the thread
// ends. All 100 logs arrive in send order before "Done.".
TEST(JobReport, WaitsForMessagesFromAnotherThreadUntilTheQueueCloses) {
  auto [sender, receiver] = make_channel<WorkerMsg>();
  std::thread worker([s = std::move(sender)] {
    s.send(msg::Started{});
    for (int i = 0; i < 100; ++i) s.send(msg::Log{std::to_string(i)});
    s.send(msg::Finished{});
  });
  std::string out;
  const int code = report_job(receiver, kApplyWording, CliOutput{[&](std::string_view t) { out += t; }, [](std::string_view) {}});
  worker.join();
  std::string expected;
  for (int i = 0; i < 100; ++i) expected += "  " + std::to_string(i) + "\n";
  EXPECT_EQ(out, expected + "\nDone.\n");
  EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace gf
