#!/usr/bin/env bash
# The check run side by side with the link harness's reference client and
# Debian's linkchecker, each at 6 workers, one after the other on the same
# links, each against a fresh loopback link server, timed by /usr/bin/time -v:
# the scheduler alone (bench_check) and the whole program, its main window
# checking the same links as a bookmark file (bench_window, offscreen).
#
#   bench/check/run.sh [-n REPEATS] [-b BUILD] [-c OTHER_BUILD] [SET...]
#
# SET  allgood  2,000 addresses over 100 origins that all answer 200 (the default)
#      mixed    the harness's default mix (200, 301, 404, 500); a failing address is
#               requested twice and then retried through the helper program
# BUILD  a build with -DMORVANE_BENCH=ON (default: build-bench, as `make bench` makes it)
# OTHER_BUILD  another such build (say, of the main branch) whose window runs too, as
#        morvane-window-other, so that a change is measured beside its base in one run
# The harness folder is ../shared/bench beside the source tree, or $BENCH_HARNESS;
# the peers come from its setup.sh. Results: $BENCH_WORK/results (default /tmp/linkbench).
set -euo pipefail
SRC="$(cd "$(dirname "$0")/../.." && pwd)"
HARNESS="${BENCH_HARNESS:-$SRC/../shared/bench}"
BUILD="$SRC/build-bench"
REPEATS=1
OTHER=""
while getopts "n:b:c:" opt; do
  case $opt in
    n) REPEATS="$OPTARG";; b) BUILD="$(cd "$OPTARG" && pwd)";; c) OTHER="$(cd "$OPTARG" && pwd)";;
    *) exit 2;;
  esac
done
shift $((OPTIND-1))
[ $# -gt 0 ] || set -- allgood
[ -x "$HARNESS/run_bench.sh" ] || { echo "no link harness at $HARNESS (set BENCH_HARNESS)" >&2; exit 2; }
BIN="$BUILD/bench/check/bench_check"
[ -x "$BIN" ] || { echo "no $BIN: build the target bench_check with -DMORVANE_BENCH=ON" >&2; exit 2; }
WIN="$BUILD/bench/check/bench_window"
[ -x "$WIN" ] || { echo "no $WIN: build the target bench_window with -DMORVANE_BENCH=ON" >&2; exit 2; }
[ -z "$OTHER" ] || [ -x "$OTHER/bench/check/bench_window" ] ||
  { echo "no $OTHER/bench/check/bench_window" >&2; exit 2; }
command -v linkchecker >/dev/null || { echo "linkchecker is missing: run $HARNESS/setup.sh" >&2; exit 2; }
WORK="${BENCH_WORK:-${TMPDIR:-/tmp}/linkbench}"
PORT="${BENCH_PORT:-24080}"
export BENCH_WORK="$WORK" BENCH_PORT="$PORT"
# The window keeps its settings and data in a home of its own, fresh per run
# (a run leaves the results of its check there, which the next would load).
HOMES="$WORK/home"
window() {  # $1 = the bench_window to run
  echo "rm -rf $HOMES && mkdir -p -m 700 $HOMES/config && env HOME=$HOMES XDG_CONFIG_HOME=$HOMES/config $1"
}
# Loopback only: no proxy may take the requests.
export NO_PROXY=127.0.0.1,localhost no_proxy=127.0.0.1,localhost
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY || true

for set in "$@"; do
  case "$set" in
    allgood)
      scen=allgood
      if ! grep -qs "\"first_port\": $PORT," "$WORK/data/$scen/summary.json"; then
        rm -rf "$WORK/data/$scen"
        python3 "$HARNESS/gen_links.py" --hosts 100 --spread ports --port "$PORT" --mix 200:1 \
          --out "$WORK/data/$scen" >/dev/null
      fi
      helper="";;
    mixed)
      scen=multi100
      # The retries start the real helper program beside the check.
      helper="$BUILD/app"
      [ -x "$helper/qvedge" ] || { echo "no $helper/qvedge: build the target qvedge" >&2; exit 2; };;
    *) echo "unknown set $set" >&2; exit 2;;
  esac
  other=()
  [ -z "$OTHER" ] ||
    other=("custom:morvane-window-other:$(window "$OTHER/bench/check/bench_window") {bookmarks_html} $helper")
  "$HARNESS/run_bench.sh" -n "$REPEATS" "$scen" ref-c6 linkchecker-t6 \
    "custom:morvane:$BIN {manifest} $helper" \
    "custom:morvane-window:$(window "$WIN") {bookmarks_html} $helper" "${other[@]}"
  python3 -c 'import json,sys; print("floor (summed delays / 6): %s s" % json.load(open(sys.argv[1]))["ideal_wall_s_at_concurrency"]["6"])' \
    "$WORK/data/$scen/summary.json"
  for f in "$WORK/results/$scen"/custom-morvane.r*.out "$WORK/results/$scen"/custom-morvane-window*.r*.out; do
    echo "-- $f" && cat "$f"
  done
  # Medians of the CPU time (user+sys): each process as timed, and the window's
  # from its check's start, beside the scheduler alone.
  python3 - "$WORK/results/$scen" "$REPEATS" "$OTHER" <<'PY'
import os, re, statistics, sys
folder, runs, other = sys.argv[1], int(sys.argv[2]), sys.argv[3]
def median(values):
    return statistics.median(values) if values else None
def timed(name):
    out = []
    for i in range(1, runs + 1):
        text = open(os.path.join(folder, "%s.r%d.time" % (name, i))).read()
        out.append(sum(float(re.search(r"%s time \(seconds\): ([\d.]+)" % k, text).group(1))
                       for k in ("User", "System")))
    return median(out)
def from_start(name):
    out = []
    for i in range(1, runs + 1):
        m = re.search(r"check: wall [\d.]+ s, cpu ([\d.]+) s",
                      open(os.path.join(folder, "%s.r%d.out" % (name, i))).read())
        if m: out.append(float(m.group(1)))
    return median(out)
base = timed("custom-morvane")
rows = [("bench_check, whole process", base)]
windows = [("custom-morvane-window", "window")]
if other:
    windows.append(("custom-morvane-window-other", "other build's window"))
for name, label in windows:
    rows += [(label + ", from the check's start", from_start(name)),
             (label + ", whole process", timed(name))]
rows += [("linkchecker -t 6", timed("linkchecker-t6")), ("reference client -c 6", timed("ref-c6"))]
print("medians of %d run(s), CPU s (user+sys):" % runs)
for label, cpu in rows:
    print("  %-46s %6.2f  %.2fx" % (label, cpu, cpu / base) if cpu is not None else "  %-46s  none" % label)
PY
done
