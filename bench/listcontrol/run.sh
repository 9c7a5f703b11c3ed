#!/usr/bin/env bash
# The list control beside its floor (a plain QTreeView + QSortFilterProxyModel),
# in interleaved rounds, one process a side and round; prints each step's
# median CPU time and the median peak above the base, with the ratio to the floor.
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
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT
for rows in "$@"; do
  for ((r = 0; r < ROUNDS; ++r)); do
    for side in zktree floor; do
      "$BIN" "$side" "$rows" >>"$OUT/$side.$rows" 2>/dev/null
    done
  done
  python3 - "$OUT" "$rows" <<'PY'
import sys, statistics
out, rows = sys.argv[1], sys.argv[2]
def read(side):
    steps = {}
    for line in open(f"{out}/{side}.{rows}"):
        w = line.split()
        if w[0] == "step": steps.setdefault(w[1], []).append(float(w[2]))
        elif w[0] == "peak_above_base_kb": steps.setdefault("peak_kb", []).append(float(w[1]))
    return {k: statistics.median(v) for k, v in steps.items()}
z, f = read("zktree"), read("floor")
print(f"{rows} rows (medians, CPU ms; peak above base in KB)")
print(f"  {'step':16}{'list':>10}{'floor':>10}{'ratio':>8}")
for k in z:
    ratio = z[k] / f[k] if f.get(k) else float("nan")
    print(f"  {k:16}{z[k]:10.1f}{f.get(k, float('nan')):10.1f}{ratio:8.2f}")
PY
done
