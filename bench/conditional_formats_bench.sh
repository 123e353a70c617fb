#!/usr/bin/env bash
# Times the commands that carry or move conditional formats on a sheet with one conditional-
# format block per row: compare --mode both (formats pasted into the result sheets, surplus rows
# deleted), split-sheets, extract --method delete, and convert (reading and writing alone) for
# comparison. Each block costs the same whatever its place, so the time should grow with the
# number of blocks, not with its square.
#   bash bench/conditional_formats_bench.sh [BUILD_DIR]
# SIZES (default "100000 400000"): blocks (and rows). DATA, LIMIT, REPEAT as in bench_common.sh.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/bench_common.sh"
bench_start conditional-formats "${1:-}"
sizes="${SIZES:-100000 400000}"

printf '%-8s %-14s %9s %8s %s\n' blocks job seconds MB status
for n in $sizes; do
  book="$data/cf_$n.xlsx"
  [ -e "$book" ] || $py "$here/gen_conditional_formats.py" "$n" "$book" || exit 1
  out="$work/result.xlsx"
  for job in convert compare-both split-sheets extract-delete; do
    case $job in
      convert) args=(convert "$book" "$out") ;;
      compare-both) args=(compare "$book" --sheet1 A --title-rows1 1 --key1 A --sheet2 B --title-rows2 1 --key2 A
                          --mode both --output "$out") ;;
      split-sheets) args=(split-sheets "$book" --sheet A --key C --title-rows 1 --output "$out") ;;
      extract-delete) args=(extract "$book" --sheet A --title-rows 1 --columns A --method delete --output "$out") ;;
    esac
    repeated ours "$cli" "${args[@]}"
    status=ok
    [ "$(cat "$work/ours.rc")" = 0 ] || status="failed: $(tr '\n' ' ' <"$work/ours.err" | head -c 200)"
    printf '%-8s %-14s %9s %8s %s\n' "$n" "$job" "$(cat "$work/ours.s")" "$(mb "$(cat "$work/ours.kb")")" "$status"
    rm -f "$out"
  done
done
