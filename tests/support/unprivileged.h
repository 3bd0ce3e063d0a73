#pragma once
// Permission bits do not bind root, and CI runs the tests as root: a check
// that needs them to bind runs as the unprivileged user "nobody" instead.
#include <functional>

namespace gf::test {

// Runs `body` as "nobody" (group "nogroup", no supplementary groups) in a
// child process when this process is root, else right here. The child's
// failed checks are printed by the child and fail the calling test. `body`
// makes every file it needs itself (a root-made temporary folder is closed
// to "nobody").
void run_unprivileged(const std::function<void()>& body);

}  // namespace gf::test
