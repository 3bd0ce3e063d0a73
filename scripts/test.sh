#!/usr/bin/env bash
# Installs what is missing, then builds and tests three folders, one after another:
#   build-sanitize  AddressSanitizer and UndefinedBehaviorSanitizer (-O0), the whole suite,
#                   each source compiled alone and without precompiled headers, so that a
#                   source that leans on another's includes fails here;
#   build-tsan      ThreadSanitizer (-O1), the executables whose tests run threads
#                   (target thread_tests, tests labelled "threads");
#   build           the normal build (RelWithDebInfo, -O2), the whole suite.
# The last two are unity builds like every other build (see CMakeLists.txt). Line tables
# only (-g1) and the gold linker: a third less time each, same reports.
#
# One folder builds at a time, with a compile job per core (fewer when memory is short).
# While it builds, the tests of the folder before it run: they mostly wait (on servers,
# windows, child programs) and take what the build leaves. Nothing else runs at once, so
# on any number of cores this takes no longer than the steps one after another. CTest runs
# a test per core; a window test counts as two (its program and its private X server).
#
# Each folder keeps build.log and ctest.log (every test's output in junit.xml); only a
# failed build's errors, one line per folder and the failed tests' reasons are printed.
# A failed build ends the command and everything it started.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

cores=$(nproc)
# A unity compile of the sanitizer build can take 1.5 GiB.
by_memory=$(($(awk '/^MemAvailable:/ {print $2}' /proc/meminfo) / (1536 * 1024)))
jobs=$((by_memory < cores ? by_memory : cores))
[ "$jobs" -ge 1 ] || jobs=1
# Each sanitizer reads only its own variable.
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
export TSAN_OPTIONS="suppressions=$PWD/tests/tsan_suppressions.txt second_deadlock_stack=1"

configure() {
  local dir=$1
  shift
  local generator=()
  [ -f "$dir/CMakeCache.txt" ] || generator=(-G Ninja)  # a folder configured before keeps its generator
  cmake -S . -B "$dir" "${generator[@]}" -DGF_WERROR=ON -DGF_BUILD_BENCHMARKS=OFF \
    -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=gold "$@" > "$dir.configure.log" 2>&1 ||
    { cat "$dir.configure.log"; return 1; }
  mv "$dir.configure.log" "$dir/configure.log"
}

build() {
  local dir=$1 target=$2
  if ! cmake --build "$dir" -j"$jobs" --target "$target" > "$dir/build.log" 2>&1; then
    echo "== $dir: the build failed"
    # Ninja names each failed step with "FAILED:"; the compiler's errors follow it.
    sed -n '/^FAILED: /,$p' "$dir/build.log" | head -n 200
    return 1
  fi
  echo "== $dir built at $SECONDS s"
}

# run_tests DIR [ctest arguments...]: the folder's tests, a line of counts when they end.
run_tests() {
  local dir=$1 status=0
  shift
  rm -f "$dir/junit.xml"
  ctest --test-dir "$dir" -j"$cores" --output-on-failure --output-junit junit.xml "$@" > "$dir/ctest.log" 2>&1 ||
    status=1
  echo "== $dir: $(grep -E '^[0-9]+% tests passed' "$dir/ctest.log" || echo 'no tests ran') (at $SECONDS s)"
  return $status
}

# The tests of a folder run in a process group of their own (job control), which is
# stopped with everything in it when a build fails or the command ends early.
set -m
tests_pid=""
stop_tests() {
  [ -z "$tests_pid" ] || kill -- "-$tests_pid" 2>/dev/null || true
}
trap stop_tests EXIT
failed=()
start_tests() {
  run_tests "$@" &
  tests_pid=$!
  tested=$1
}
finish_tests() {
  [ -n "$tests_pid" ] || return 0
  wait "$tests_pid" || failed+=("$tested")
  tests_pid=""
}

configure build-sanitize -DGF_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g1" \
  -DCMAKE_UNITY_BUILD=OFF -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON
configure build-tsan -DGF_SANITIZE_THREAD=ON -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1"
configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"

build build-sanitize all
start_tests build-sanitize
build build-tsan thread_tests
finish_tests
start_tests build-tsan -L threads
build build all
finish_tests
run_tests build || failed+=(build)

if [ ${#failed[@]} -gt 0 ]; then
  python3 scripts/test_report.py "${failed[@]}" || true
  echo "== failed in: ${failed[*]}" >&2
  exit 1
fi
echo "== all passed in $SECONDS s"
