#!/usr/bin/env bash
# The check run side by side with the link harness's reference client and
# Debian's linkchecker, each at 6 workers, one after the other on the same
# links, each against a fresh loopback link server, timed by /usr/bin/time -v:
# the scheduler alone (bench_check) and the whole program, its main window
# checking the same links as a bookmark file (bench_window, offscreen).
# A round runs each program once, in an order that turns by one from round to
# round; every ratio is given as the ratio of the medians and, "by round", as
# the median of the ratios within each round, which a machine that slows down
# for a while moves less.
#
#   bench/check/run.sh [-n REPEATS] [-b BUILD] [-c OTHER_BUILD] [SET...]
#
# REPEATS  rounds (default 5: a median of fewer says little on a shared machine)
# SET  allgood  2,000 addresses over 100 origins that all answer 200 (the default)
#      mixed    the harness's default mix (200, 301, 404, 500); a failing address is
#               requested twice and then retried through the helper program
# BUILD  a build with -DMORVANE_BENCH=ON (default: build-bench, as `make bench` makes it)
# OTHER_BUILD  another such build (say, of the main branch) whose window runs too, as
#        morvane-window-other, so that a change is measured beside its base in one run
# The harness folder is ../shared/bench beside the source tree, or $BENCH_HARNESS;
# the peers come from its setup.sh. Each run keeps its results in a folder of its own,
# $BENCH_WORK/results/<time>-<pid>.XXXX/round<i> (default /tmp/linkbench), and the
# inputs, made for its port, under $BENCH_WORK/port<PORT>; one run at a time per port.
set -euo pipefail
SRC="$(cd "$(dirname "$0")/../.." && pwd)"
HARNESS="${BENCH_HARNESS:-$SRC/../shared/bench}"
BUILD="$SRC/build-bench"
REPEATS=5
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
# The link server takes PORT and the 99 after it. A run that goes on already
# holds them: say so before anything is written or deleted.
python3 - "$PORT" 100 <<'PY' || { echo "a port in $PORT..$((PORT + 99)) is in use; set BENCH_PORT" >&2; exit 1; }
import socket, sys
p0, n = int(sys.argv[1]), int(sys.argv[2])
for p in range(p0, p0 + n):
    s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    try:
        s.bind(("127.0.0.1", p))
    except OSError:
        sys.exit(1)
    s.close()
PY
mkdir -p -m 700 "$WORK" "$WORK/results"
# Between two programs of a round the ports are free for a moment: the lock
# keeps a second run on this port out all the same.
exec 9>>"$WORK/port$PORT.lock"
flock -n 9 || { echo "another run uses port $PORT; set BENCH_PORT" >&2; exit 1; }
# Inputs are made for a port, so each port has its own; results are each run's own.
export BENCH_WORK="$WORK/port$PORT" BENCH_PORT="$PORT"
RESULTS="$(mktemp -d "$WORK/results/$(date +%Y%m%d-%H%M%S)-$$.XXXX")"
echo "results: $RESULTS"
# The window keeps its settings and data in a home of its own, fresh each time
# it starts (a run leaves the results of its check there, which the next would load).
HOMES="$RESULTS/home"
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
      if ! grep -qs "\"first_port\": $PORT," "$BENCH_WORK/data/$scen/summary.json"; then
        rm -rf "$BENCH_WORK/data/$scen"
        python3 "$HARNESS/gen_links.py" --hosts 100 --spread ports --port "$PORT" --mix 200:1 \
          --out "$BENCH_WORK/data/$scen" >/dev/null
      fi
      helper="";;
    mixed)
      scen=multi100
      # The retries start the real helper program beside the check.
      helper="$BUILD/app"
      [ -x "$helper/qvedge" ] || { echo "no $helper/qvedge: build the target qvedge" >&2; exit 2; };;
    *) echo "unknown set $set" >&2; exit 2;;
  esac
  configs=(ref-c6 linkchecker-t6 "custom:morvane:$BIN {manifest} $helper"
           "custom:morvane-window:$(window "$WIN") {bookmarks_html} $helper")
  [ -z "$OTHER" ] ||
    configs+=("custom:morvane-window-other:$(window "$OTHER/bench/check/bench_window") {bookmarks_html} $helper")
  for ((round = 1; round <= REPEATS; ++round)); do
    turn=$(((round - 1) % ${#configs[@]}))
    order=("${configs[@]:turn}" "${configs[@]:0:turn}")
    mkdir -p "$RESULTS/round$round"
    "$HARNESS/run_bench.sh" -n 1 -o "$RESULTS/round$round" "$scen" "${order[@]}" \
      >"$RESULTS/round$round/$scen.summary.md"
  done
  python3 -c 'import json,sys; print("floor (summed delays / 6): %s s" % json.load(open(sys.argv[1]))["ideal_wall_s_at_concurrency"]["6"])' \
    "$BENCH_WORK/data/$scen/summary.json"
  for f in "$RESULTS"/round*/"$scen"/custom-morvane.r1.out \
           "$RESULTS"/round*/"$scen"/custom-morvane-window*.r1.out; do
    echo "-- $f" && cat "$f"
  done
  # Medians of the CPU time (user+sys): each process as timed, and the window's
  # from its check's start, beside the scheduler alone.
  python3 - "$RESULTS" "$scen" "$REPEATS" "$OTHER" <<'PY'
import math, os, re, statistics, sys
folder, scen, runs, other = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
def path(name, r, ext):
    return os.path.join(folder, "round%d" % r, scen, "%s.r1.%s" % (name, ext))
def timed(name):
    out = []
    for r in range(1, runs + 1):
        text = open(path(name, r, "time")).read()
        out.append(sum(float(re.search(r"%s time \(seconds\): ([\d.]+)" % k, text).group(1))
                       for k in ("User", "System")))
    return out
def from_start(name):
    out = []
    for r in range(1, runs + 1):
        m = re.search(r"check: wall [\d.]+ s, cpu ([\d.]+) s", open(path(name, r, "out")).read())
        out.append(float(m.group(1)) if m else None)
    return out
def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None
base = timed("custom-morvane")
rows = [("bench_check, whole process", base)]
windows = [("custom-morvane-window", "window")]
if other:
    windows.append(("custom-morvane-window-other", "other build's window"))
for name, label in windows:
    rows += [(label + ", from the check's start", from_start(name)),
             (label + ", whole process", timed(name))]
rows += [("linkchecker -t 6", timed("linkchecker-t6")), ("reference client -c 6", timed("ref-c6"))]
print("medians of %d round(s), CPU s (user+sys), and the ratio to bench_check:" % runs)
print("  %-46s %6s  %6s  %8s" % ("", "CPU s", "ratio", "by round"))
for label, cpu in rows:
    m = median(cpu)
    if m is None:
        print("  %-46s   none" % label)
        continue
    by_round = median([c / b for c, b in zip(cpu, base) if c is not None and b > 0])
    print("  %-46s %6.2f  %5.2fx  %7.2fx" % (label, m, m / median(base), by_round))
if other:
    # The two builds' windows side by side: the change beside its base.
    mine, theirs = timed("custom-morvane-window"), timed("custom-morvane-window-other")
    print("  this build's window / the other's, whole process: %5.2fx, by round %5.2fx"
          % (median(mine) / median(theirs), median([a / b for a, b in zip(mine, theirs) if b > 0])))
PY
done
