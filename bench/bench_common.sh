# Helpers of the benchmark scripts: their shared settings, timing commands with their peak
# memory, medians, ratios. Sourced with `here` set to bench/.

# bench_start NAME [BUILD_DIR]: what every benchmark takes from its environment: BUILD_DIR
# (default build/), DATA (default /tmp/lorvane-bench/NAME, kept between runs), LIMIT (seconds a
# run, default 600) and REPEAT (our runs, default 3); sets build, peers, py, data, limit, repeat,
# cli (the program) and work (a scratch folder removed at exit). NO_PEER=1 leaves the peer out,
# for a quick look at our own times while working.
bench_start() {
  build="${2:-$here/../build}"
  peers="$here/../../shared/peers"
  py=/usr/bin/python3
  data="${DATA:-/tmp/lorvane-bench/$1}"
  limit="${LIMIT:-600}"
  repeat="${REPEAT:-3}"
  cli="$build/src/lorvane"
  [ -x "$cli" ] || { echo "no $cli: build first" >&2; exit 2; }
  mkdir -p "$data"
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
}

# run NAME COMMAND...: wall seconds and peak memory (KB) of one command into $work/NAME.{s,kb,rc}
run() {
  local name=$1; shift
  if [ "$name" = peer ] && [ -n "${NO_PEER:-}" ]; then
    echo nan >"$work/peer.s"; echo 0 >"$work/peer.kb"; echo 0 >"$work/peer.rc"
    return
  fi
  # The wall time from the shell's clock: time's own has only hundredths of a second, too coarse
  # for the runs over small workbooks.
  local start=$EPOCHREALTIME
  /usr/bin/time -f '%e %M' -o "$work/$name.time" timeout "$limit" "$@" >"$work/$name.out" 2>"$work/$name.err"
  echo $? >"$work/$name.rc"
  local end=$EPOCHREALTIME
  read -r secs kb <"$work/$name.time" || true
  [ -n "${secs:-}" ] && secs=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
  echo "${secs:-nan}" >"$work/$name.s"
  echo "${kb:-0}" >"$work/$name.kb"
}

# timed NAME COMMAND...: wall seconds of one command, started straight from this shell (its CPU
# time capped by $limit), into $work/NAME.{s,rc}. `time` and `timeout` would each add a process
# start to the figure: about a millisecond on this machine, a tenth of a run over 20 small workbooks.
timed() {
  local name=$1; shift
  local start=$EPOCHREALTIME
  (ulimit -t "$limit"; exec "$@") >"$work/$name.out" 2>"$work/$name.err"
  echo $? >"$work/$name.rc"
  local end=$EPOCHREALTIME
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }' >"$work/$name.s"
}

# repeated NAME COMMAND...: one `run` for the peak memory (and to stop at a failure or a hang),
# then `timed` $repeat times; median seconds and their spread, last status
repeated() {
  local name=$1; shift
  local times=() i
  run "$name" "$@"
  if [ "$(cat "$work/$name.rc")" = 0 ]; then
    for ((i = 0; i < repeat; i++)); do
      timed "$name" "$@"
      times+=("$(cat "$work/$name.s")")
      [ "$(cat "$work/$name.rc")" = 0 ] || break
    done
  else
    times+=("$(cat "$work/$name.s")")
  fi
  printf '%s\n' "${times[@]}" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }' >"$work/$name.s"
  printf '%s\n' "${times[@]}" | sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { print lo "–" hi }' >"$work/$name.spread"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.1f", a / b; else print "-" }'; }
ratio2() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
mb() { awk -v k="$1" 'BEGIN { printf "%.0f", k / 1024 }'; }


# The figures of the last `repeated ours` and `run peer`: sets ours_s, ours_mb, peer_s, peer_mb,
# speedup, memshare and status.
read_results() {
  ours_s=$(cat "$work/ours.s"); peer_s=$(cat "$work/peer.s")
  ours_spread=$(cat "$work/ours.spread" 2>/dev/null || echo "$ours_s")
  local ours_kb peer_kb
  ours_kb=$(cat "$work/ours.kb"); peer_kb=$(cat "$work/peer.kb")
  ours_mb=$(mb "$ours_kb"); peer_mb=$(mb "$peer_kb")
  speedup="$(ratio "$peer_s" "$ours_s")x"; memshare=$(ratio2 "$ours_kb" "$peer_kb")
  status="ok"
  [ "$(cat "$work/ours.rc")" = 0 ] || status="ours failed: $(tr '\n' ' ' <"$work/ours.err" | head -c 200)"
  [ "$(cat "$work/peer.rc")" = 0 ] || status="$status; peer rc=$(cat "$work/peer.rc")"
}

# table_row JOB: the figures of the last read_results as one row of the table bench/all.sh
# prints, appended to $BENCH_TABLE when it is set (tab-separated).
table_row() {
  [ -n "${BENCH_TABLE:-}" ] || return 0
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$1" "$ours_s" "$ours_spread" "$ours_mb" "$peer_s" "$peer_mb" \
    "$speedup" "$memshare" "$status" >>"$BENCH_TABLE"
}

# option_row JOB BASE_S BASE_MB COMMAND...: our run with an option beside the same run without it
# (BASE_S seconds, BASE_MB MB, in the peer columns): time, memory, and the time ratio in the speedup
# column ("x1.25 base"); the status says so when the option more than doubles the run.
option_row() {
  local job=$1 base_s=$2 base_mb=$3; shift 3
  repeated ours "$@"
  ours_s=$(cat "$work/ours.s"); ours_spread=$(cat "$work/ours.spread"); ours_mb=$(mb "$(cat "$work/ours.kb")")
  peer_s=$base_s; peer_mb=$base_mb; memshare="-"
  local r; r=$(ratio2 "$ours_s" "$base_s"); speedup="x$r base"
  status="ok"
  [ "$(cat "$work/ours.rc")" = 0 ] || status="exit $(cat "$work/ours.rc"): $(tail -1 "$work/ours.err")"
  awk -v r="$r" 'BEGIN { exit !(r > 2) }' && status="$status; the option more than doubles the run"
  printf '%-40s %9s %8s %9s %8s %12s %s\n' "$job" "$ours_s" "$ours_mb" "$base_s" "$base_mb" "$speedup" "$status"
  table_row "$job"
}
