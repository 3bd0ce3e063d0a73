/*
 * Runs a test body without root's permission bypass. As root, it forks; the child drops to nobody
 * and runs the body, and the parent turns the child's exit status into test results.
 */
#include "support/unprivileged.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace gf::test {
namespace {

constexpr int kCannotDrop = 3;

[[noreturn]] void run_as_nobody(const std::function<void()>& body) {
  const passwd* user = ::getpwnam("nobody");
  const group* grp = ::getgrnam("nogroup");
  const uid_t uid = user != nullptr ? user->pw_uid : 65534;
  const gid_t gid = grp != nullptr ? grp->gr_gid : 65534;
  // Groups are dropped before the uid, because afterwards they could no longer be changed.
  if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0) {
    std::perror("dropping to nobody");
    ::_exit(kCannotDrop);
  }
  body();
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(::testing::Test::HasFailure() ? 1 : 0);
}

}  // namespace

void run_unprivileged(const std::function<void()>& body) {
  if (::geteuid() != 0) {
    body();
    return;
  }
  // Flushed before fork so buffered output is not printed twice.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0) << "fork failed";
  if (pid == 0) run_as_nobody(body);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    ASSERT_EQ(errno, EINTR) << "waitpid failed";
  }
  ASSERT_TRUE(WIFEXITED(status)) << "the unprivileged part ended by signal " << WTERMSIG(status);
  ASSERT_NE(WEXITSTATUS(status), kCannotDrop) << "could not become nobody";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the part run as nobody failed (its checks are printed above)";
}

}  // namespace gf::test
