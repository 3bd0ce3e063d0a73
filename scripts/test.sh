#!/usr/bin/env bash
# Installs what is missing, then builds and runs the test suite in three build folders:
#   build-sanitize  AddressSanitizer and UndefinedBehaviorSanitizer (-O0), the whole suite;
#   build-tsan      ThreadSanitizer (-O1), the executables whose tests run threads
#                   (target thread_tests, tests labelled "threads");
#   build           the normal build (RelWithDebInfo, -O2), the whole suite.
# All three carry line tables only (-g1): the code is the same as with -g, the sanitizers'
# reports name the same functions, files and lines, and the compiles take a third less;
# only a debugger misses the local variables. Like every build they are unity builds (see
# CMakeLists.txt); they link with gold, which takes a third less than the default linker.
#
# The three builds run at once, each at a lower priority than the one before, so the first
# has the cores and the others take what it leaves (its last links, its tests' waits on
# processes, servers and the window). Each folder's tests start when it is built (the
# window tests earlier, see build_and_test) and run at the normal priority. The output
# goes to build.log, ctest-window.log and ctest.log in each folder; the test runs are
# printed at the end, a build only when it fails.
# Benchmarks are left out (-DGF_BUILD_BENCHMARKS=ON builds them).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)

# A new folder is made for Ninja, which keeps every core busy to the last link; a folder
# configured before keeps the generator it has.
configure() {
  local dir=$1
  shift
  local generator=()
  [ -f "$dir/CMakeCache.txt" ] || generator=(-G Ninja)
  mkdir -p "$dir"
  cmake -S . -B "$dir" "${generator[@]}" -DGF_WERROR=ON -DGF_BUILD_BENCHMARKS=OFF \
    -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=gold "$@" \
    > "$dir/configure.log" 2>&1 || { cat "$dir/configure.log"; return 1; }
}

# build_and_test DIR NICENESS TARGET CONFIGURE-ARGS... -- [VAR=value...] [command prefix...] -- [ctest arguments...]
# Configures and builds DIR at the given niceness, then runs its tests.
build_and_test() {
  local dir=$1 niceness=$2 target=$3 options=() prefix=()
  shift 3
  while [ "$1" != "--" ]; do
    options+=("$1")
    shift
  done
  shift
  while [ "$1" != "--" ]; do
    prefix+=("$1")
    shift
  done
  shift
  rm -f "$dir/ctest.log" "$dir/ctest-window.log"
  configure "$dir" "${options[@]}"
  : > "$dir/build.log"
  # The window tests take longest and mostly wait, and they need only the program and one
  # tool: in a folder that runs them, they start once those are built, and run while the
  # rest compiles.
  local window=""
  if [ "$target" = all ]; then
    nice_build "$dir" "$niceness" window_tests || return 1
    env "${prefix[@]}" ctest --test-dir "$dir" --output-on-failure -j"$jobs" -L window "$@" \
      > "$dir/ctest-window.log" 2>&1 &
    window=$!
  fi
  if ! nice_build "$dir" "$niceness" "$target"; then
    [ -z "$window" ] || kill "$window" 2>/dev/null || true
    return 1
  fi
  echo "== $dir built at ${SECONDS} s, its tests started (output in $dir/ctest.log)"
  local status=0
  env "${prefix[@]}" ctest --test-dir "$dir" --output-on-failure -j"$jobs" -LE window "$@" > "$dir/ctest.log" 2>&1 ||
    status=1
  if [ -n "$window" ]; then
    wait "$window" || status=1
  fi
  return $status
}

nice_build() {
  local dir=$1 niceness=$2 target=$3
  if ! nice -n "$niceness" cmake --build "$dir" -j"$jobs" --target "$target" >> "$dir/build.log" 2>&1; then
    echo "== $dir: the build failed"
    cat "$dir/build.log"
    return 1
  fi
}

# Each build runs in a process group of its own (job control) that is stopped if the
# script ends early.
set -m
pids=()
dirs=()
trap 'for pid in "${pids[@]}"; do kill -- "-$pid" 2>/dev/null || true; done' EXIT
start() {
  build_and_test "$@" &
  pids+=("$!")
  dirs+=("$1")
}

start build-sanitize 0 all -DGF_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g1" -- \
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 --

# GCC 12's ThreadSanitizer needs its fixed shadow layout free, which a kernel that
# randomises mmap with more than 28 bits may not leave; without randomisation it is free.
tsan_prefix=()
if [ "$(cat /proc/sys/vm/mmap_rnd_bits 2>/dev/null || echo 0)" -gt 28 ]; then
  tsan_prefix=(setarch "$(uname -m)" -R)
fi
start build-tsan 5 thread_tests -DGF_SANITIZE_THREAD=ON -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" -- \
  TSAN_OPTIONS="suppressions=$PWD/tests/tsan_suppressions.txt second_deadlock_stack=1" "${tsan_prefix[@]}" -- -L threads

start build 10 all -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" -- --

failed=()
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || failed+=("${dirs[$i]}")
done
pids=()
echo "== all tests ended at ${SECONDS} s"
for dir in "${dirs[@]}"; do
  for log in ctest-window ctest; do
    if [ -f "$dir/$log.log" ]; then
      echo "== tests of $dir ($log.log)"
      cat "$dir/$log.log"
    fi
  done
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "== failed in: ${failed[*]}" >&2
  exit 1
fi
