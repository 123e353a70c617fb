#!/usr/bin/env bash
# Every benchmark against the openpyxl peer at its sizes, in one run, as one table: the job, our
# median of three runs with their spread, the peer's one run, how many times faster, and our
# peak memory as a share of the peer's. The README's table is this output.
#   bash bench/all.sh [BUILD_DIR]
# The scripts' own settings (DATA, LIMIT, REPEAT, SIZES, FOLDERS) pass through to each.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${1:-$here/../build}"
table="$(mktemp)"
trap 'rm -f "$table"' EXIT
export BENCH_TABLE="$table"

for script in split summarize total extract compare; do
  echo "== $script" >&2
  bash "$here/${script}_bench.sh" "$build" >&2 || echo "$script: the benchmark stopped (status $?)" >&2
done

echo "| job | ours (median, spread of 3) | peer | times the peer | memory share |"
echo "|---|---|---|---|---|"
while IFS=$'\t' read -r job ours spread ours_mb peer peer_mb speedup share status; do
  note=""
  [ "$status" = ok ] || note=" ($status)"
  if [[ "$speedup" == x*" base" ]]; then  # an option beside the same run without it
    echo "| $job$note | $ours s ($spread), $ours_mb MB | without the option: $peer s, $peer_mb MB | ${speedup% base} its time | - |"
  else
    echo "| $job$note | $ours s ($spread), $ours_mb MB | $peer s, $peer_mb MB | ${speedup%x}× | $share |"
  fi
done <"$table"
echo
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
