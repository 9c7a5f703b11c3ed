#!/usr/bin/env bash
# The list control beside its floor (a plain QTreeView + QSortFilterProxyModel),
# in interleaved rounds, one process a side and round; prints each step's
# median CPU time and the median peak above the base, the ratio of the two
# medians and, "by round", the median of each round's ratio, which a machine
# that slows down for a while moves less. Each round's output is kept in
# $OUT_DIR (default: a fresh folder under /tmp, named at the end).
#
#   bench/listcontrol/run.sh [-n ROUNDS] [-b BUILD] [ROWS...]   (default: -n 7, 10000 100000)
set -euo pipefail
SRC="$(cd "$(dirname "$0")/../.." && pwd)"
BUILD="$SRC/build-bench"
ROUNDS=7
while getopts "n:b:" opt; do
  case $opt in n) ROUNDS="$OPTARG";; b) BUILD="$(cd "$OPTARG" && pwd)";; *) exit 2;; esac
done
shift $((OPTIND-1))
[ $# -gt 0 ] || set -- 10000 100000
BIN="$BUILD/bench/listcontrol/bench_listcontrol"
[ -x "$BIN" ] || { echo "no $BIN: build with -DMORVANE_BENCH=ON" >&2; exit 2; }
OUT="${OUT_DIR:-$(mktemp -d /tmp/listcontrol.XXXXXX)}"
mkdir -p "$OUT"
for rows in "$@"; do
  # The sides take turns going first, so neither always runs on the machine
  # the other has just warmed.
  for ((r = 0; r < ROUNDS; ++r)); do
    sides=(zktree floor)
    ((r % 2 == 0)) || sides=(floor zktree)
    for side in "${sides[@]}"; do
      "$BIN" "$side" "$rows" >"$OUT/$side.$rows.r$r" 2>/dev/null
    done
  done
  python3 - "$OUT" "$rows" "$ROUNDS" <<'PY'
import math, sys, statistics
out, rows, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
def read(side, r):
    steps = {}
    for line in open(f"{out}/{side}.{rows}.r{r}"):
        w = line.split()
        if w[0] == "step": steps[w[1]] = float(w[2])
        elif w[0] == "peak_above_base_kb": steps["peak_kb"] = float(w[1])
    return steps
z = [read("zktree", r) for r in range(rounds)]
f = [read("floor", r) for r in range(rounds)]
def median(values):
    return statistics.median(values) if values else math.nan
print(f"{rows} rows (medians of {rounds} rounds, CPU ms; peak above base in KB)")
print(f"  {'step':16}{'list':>10}{'floor':>10}{'ratio':>8}{'by round':>10}")
for k in z[0]:
    zm = median([a[k] for a in z if k in a])
    fm = median([b[k] for b in f if k in b])
    by_round = median([a[k] / b[k] for a, b in zip(z, f) if k in a and b.get(k)])
    ratio = zm / fm if fm else math.nan
    print(f"  {k:16}{zm:10.1f}{fm:10.1f}{ratio:8.2f}{by_round:10.2f}")
PY
done
echo "each round's output: $OUT"
