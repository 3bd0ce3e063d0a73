#!/usr/bin/env bash
# Installs what is missing, then builds and runs the test suite in three build folders:
#   build           the normal build (RelWithDebInfo, -O2), the whole suite;
#   build-sanitize  AddressSanitizer and UndefinedBehaviorSanitizer (-O0), the whole suite;
#   build-tsan      ThreadSanitizer (-O1), the executables whose tests run threads
#                   (target thread_tests, tests labelled "threads").
# All three carry line tables only (-g1): the code is the same as with -g, the sanitizers'
# reports name the same functions, files and lines, and the compiles take a third less;
# only a debugger misses the local variables.
# The builds run one after another on every core. The tests of each build run while the
# next one compiles (they mostly wait on processes, servers and the window); each run's
# output goes to ctest.log in its folder and is printed at the end. Benchmarks are left
# out (-DGF_BUILD_BENCHMARKS=ON builds them).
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
  cmake -S . -B "$dir" "${generator[@]}" -DGF_WERROR=ON -DGF_BUILD_BENCHMARKS=OFF "$@" > "$dir/configure.log" 2>&1 ||
    { cat "$dir/configure.log"; return 1; }
}

# All three are configured at once; each build waits only for its own.
configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" &
normal=$!
configure build-sanitize -DGF_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g1" &
sanitize=$!
configure build-tsan -DGF_SANITIZE_THREAD=ON -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" &
tsan=$!
wait $sanitize

# Test runs in the background, each in a process group of its own that is stopped if the
# script ends early. run_tests DIR [VAR=value...] [command prefix...] -- [ctest arguments...]
run_pids=()
run_dirs=()
trap 'for pid in "${run_pids[@]}"; do kill -- "-$pid" 2>/dev/null || true; done' EXIT
run_tests() {
  local dir=$1 prefix=()
  shift
  while [ "$1" != "--" ]; do
    prefix+=("$1")
    shift
  done
  shift
  echo "== tests of $dir started (output in $dir/ctest.log)"
  setsid env "${prefix[@]}" ctest --test-dir "$dir" --output-on-failure -j"$jobs" "$@" > "$dir/ctest.log" 2>&1 &
  run_pids+=("$!")
  run_dirs+=("$dir")
}

build() {
  cmake --build "$@" -j"$jobs"
  echo "== $1 built at ${SECONDS} s"
}

build build-sanitize
run_tests build-sanitize ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 --

wait $tsan
build build-tsan --target thread_tests
# GCC 12's ThreadSanitizer needs its fixed shadow layout free, which a kernel that
# randomises mmap with more than 28 bits may not leave; without randomisation it is free.
tsan_prefix=()
if [ "$(cat /proc/sys/vm/mmap_rnd_bits 2>/dev/null || echo 0)" -gt 28 ]; then
  tsan_prefix=(setarch "$(uname -m)" -R)
fi
run_tests build-tsan TSAN_OPTIONS="suppressions=$PWD/tests/tsan_suppressions.txt second_deadlock_stack=1" \
  "${tsan_prefix[@]}" -- -L threads

wait $normal
build build
run_tests build --

failed=()
for i in "${!run_pids[@]}"; do
  wait "${run_pids[$i]}" || failed+=("${run_dirs[$i]}")
done
run_pids=()
echo "== all tests ended at ${SECONDS} s"
for dir in "${run_dirs[@]}"; do
  echo "== tests of $dir"
  cat "$dir/ctest.log"
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "== tests failed in: ${failed[*]}" >&2
  exit 1
fi
