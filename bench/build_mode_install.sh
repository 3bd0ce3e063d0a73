#!/usr/bin/env bash
# A build-mode install whose archive, sound.MPQ, is about 1 GB: the program is configured
# a second time with the benchmark's data folder compiled in, the free-files tree is
# served as a stored zip in 100 MB parts from the local HTTP server, and the install runs
# under /usr/bin/time (wall time and peak resident memory).
#   bash bench/build_mode_install.sh [work folder] [megabytes]
set -euo pipefail
cd "$(dirname "$0")/.."
work=${1:-/tmp/gf-build-mode-bench}
mb=${2:-1000}
jobs=${JOBS:-4}

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench -j"$jobs" --target build_mode_bench_data >/dev/null
rm -rf "$work"
mkdir -p "$work/www/free" "$work/game/Data" "$work/client/Data" "$work/server"
build-bench/bench/build_mode_bench_data "$work" "$mb"

cmake -S . -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DGF_BUILD_TESTS=OFF -DGF_BUILD_BENCHMARKS=OFF \
  -DGF_DATA_DIR="$work/data" >/dev/null
cmake --build "$work/build" -j"$jobs" --target glimmerfen-launcher >/dev/null

python3 - "$work" <<'PY'
import hashlib, json, os, sys, zipfile
work = sys.argv[1]
tree = os.path.join(work, "tree", "sound")
zpath = os.path.join(work, "sound.zip")
with zipfile.ZipFile(zpath, "w", zipfile.ZIP_STORED) as z:
    for root, _, files in os.walk(tree):
        for f in sorted(files):
            full = os.path.join(root, f)
            z.write(full, os.path.relpath(full, tree))
data = open(zpath, "rb").read()
parts, step = [], 100 * 1000 * 1000
os.makedirs(os.path.join(work, "www", "free", "parts"), exist_ok=True)
for i in range(0, len(data), step):
    piece = data[i:i + step]
    name = "free/parts/sound.z%d" % (i // step + 1)
    open(os.path.join(work, "www", name), "wb").write(piece)
    parts.append({"url": "@BASE@/" + name, "size": len(piece), "sha256": hashlib.sha256(piece).hexdigest()})
manifest = {"archives": [{"name": "sound", "parts": parts, "sha256": hashlib.sha256(data).hexdigest(), "size": len(data)}]}
open(os.path.join(work, "manifest.template"), "w").write(json.dumps(manifest))
os.remove(zpath)
PY
for f in VanillaHelpers.dll realmlist.wtf; do echo "bench $f" > "$work/www/free/$f"; done
echo "not patched" > "$work/game/WoW.exe"

python3 tests/support/http_server.py --root "$work/www" --port-file "$work/port" --log "$work/requests.log" &
server=$!
trap 'kill $server' EXIT
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
base="http://127.0.0.1:$(cat "$work/port")"
sed "s|@BASE@|$base|g" "$work/manifest.template" > "$work/www/free/manifest.json"

start=$(date +%s.%N)
/usr/bin/time -v "$work/build/src/main/glimmerfen-launcher" apply --game "$work/game" --source build \
  --client-335 "$work/client" --local-dir "$work/server" --free-files-url "$base/free/manifest.json" \
  --files sound.MPQ 2> "$work/time.txt" | tr '\r' '\n' | tail -4
grep -E "Elapsed|Maximum resident|Percent of CPU" "$work/time.txt"
ls -l "$work/game/Data/sound.MPQ"
# The marker is written when the free-files archive is downloaded and extracted.
marker="$work/build/src/main/cache/free-files/.sound.complete"
echo "download and extraction: $(echo "$(stat -c %.3Y "$marker") - $start" | bc) s;" \
  "build and write: $(echo "$(stat -c %.3Y "$work/game/Data/sound.MPQ") - $(stat -c %.3Y "$marker")" | bc) s"
