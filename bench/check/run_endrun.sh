#!/usr/bin/env bash
# The GUI thread's longest stall over a check run with 50 helper retries: 50
# addresses on the loopback link server that answer 404, so each is retried
# through the real helper program, checked by the real main window
# (bench_endrun, offscreen) in a fresh home per run.
#
#   bench/check/run_endrun.sh [-n REPEATS] [-b BUILD]
#
# BUILD  a build with -DMORVANE_BENCH=ON holding bench_endrun and qvedge
#        (default: build-bench, as `make bench` makes it)
set -euo pipefail
SRC="$(cd "$(dirname "$0")/../.." && pwd)"
HARNESS="${BENCH_HARNESS:-$SRC/../shared/bench}"
BUILD="$SRC/build-bench"
REPEATS=3
while getopts "n:b:" opt; do
  case $opt in
    n) REPEATS="$OPTARG";; b) BUILD="$(cd "$OPTARG" && pwd)";; *) exit 2;;
  esac
done
BIN="$BUILD/bench/check/bench_endrun"
[ -x "$BIN" ] || { echo "no $BIN: build the target bench_endrun with -DMORVANE_BENCH=ON" >&2; exit 2; }
[ -x "$BUILD/app/qvedge" ] || { echo "no $BUILD/app/qvedge: build the target qvedge" >&2; exit 2; }
[ -f "$HARNESS/linkserver.py" ] || { echo "no link harness at $HARNESS (set BENCH_HARNESS)" >&2; exit 2; }
PORT="${BENCH_PORT:-24380}"
WORK="$(mktemp -d "${TMPDIR:-/tmp}/endrun.XXXXXX")"
export NO_PROXY=127.0.0.1,localhost no_proxy=127.0.0.1,localhost
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY || true

python3 "$HARNESS/gen_links.py" --count 50 --mix 404:1 --delay-fraction 0 --port "$PORT" \
  --out "$WORK/data" >/dev/null
python3 "$HARNESS/linkserver.py" --port "$PORT" >/dev/null 2>&1 &
SERVER=$!
trap 'kill $SERVER 2>/dev/null || true; rm -rf "$WORK"' EXIT
for _ in $(seq 100); do
  curl -s -o /dev/null "http://127.0.0.1:$PORT/__stats" && break
  sleep 0.1
done

for i in $(seq "$REPEATS"); do
  rm -rf "$WORK/home" && mkdir -p -m 700 "$WORK/home/config"
  echo "-- run $i"
  env HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/config" "$BIN" "$WORK/data/bookmarks.html" \
    "$BUILD/app"
done
