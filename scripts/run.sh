#!/usr/bin/env bash
# Installs what is missing, builds the program and runs it with the given
# arguments, for example:
#   bash scripts/run.sh apply --game /path/to/WoW --local-dir /path/to/files
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh" >&2
cmake -S "$root" -B "$root/build-release" -DCMAKE_BUILD_TYPE=Release -DGF_BUILD_TESTS=OFF -DGF_BUILD_BENCHMARKS=OFF >&2
cmake --build "$root/build-release" --target glimmerfen-launcher -j"$(nproc)" >&2
exec "$root/build-release/src/main/glimmerfen-launcher" "$@"
