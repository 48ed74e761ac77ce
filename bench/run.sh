#!/usr/bin/env bash
# The upload benchmark: the tool through its real forms (offscreen, and in a real window under
# Xvfb with openbox) against isql-fb and against the least loop of our own, embedded and
# through the server on loopback.
#
#   bash bench/run.sh [N[:S][,N[:S]...]] [S]
#       default: 1000 and 10000 articles with pictures of S = 20480 bytes, and the large-picture
#       case 400:5242880 (400 pictures of 5 MiB); an entry N:S gives its own picture size
#
#   MODES="embedded server"   which ways to reach the databases (default both)
#   WINDOWS="offscreen real"  where the tool's forms show (default both; real needs Xvfb and openbox)
#   REPEAT=2                  rounds per size; each figure is the best round (these machines
#                             are noisy: a slow round says more about the neighbours than
#                             about the program)
#   KEEP=1                    keep the databases and pictures under build-bench/run
#   BENCH_DIR=/dev/shm/bench  where the databases and pictures go instead (on tmpfs the
#                             synchronous writes cost nothing and the figures are the CPU's)
#
# Per size and mode it builds an ERP database of N articles with pictures of S random bytes
# and an empty catalogue, then times, each in a process of its own and on its own copy of the
# same empty catalogue file: the tool's first upload (all inserts) and second (all updates);
# isql-fb running one UPDATE OR INSERT and one COMMIT per article, twice; the tool in a real
# window, twice; the least loop,
# twice; and one synchronous page write. Forced writes stay on everywhere (the databases'
# default): nothing here runs gfix -write async.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
sizes="${1:-1000,10000,400:5242880}"
picture="${2:-20480}"
modes="${MODES:-embedded server}"
windows="${WINDOWS:-offscreen real}"
repeat="${REPEAT:-2}"
build="$root/build-bench"
work="${BENCH_DIR:-$build/run}"
bench="$build/bench/upload_bench"
results="$work/results.txt"

say() { printf 'bench: %s\n' "$*" >&2; }
die() { printf 'bench: error: %s\n' "$*" >&2; exit 1; }

[[ "$sizes" =~ ^[0-9]+(:[0-9]+)?(,[0-9]+(:[0-9]+)?)*$ ]] || die "N must be a number or a list such as 1000,10000,400:5242880"
[[ "$picture" =~ ^[0-9]+$ ]] || die "S must be a number of bytes"
[[ "$repeat" =~ ^[1-9][0-9]*$ ]] || die "REPEAT must be a positive number"
command -v isql-fb >/dev/null || die "isql-fb not found (bash scripts/install.sh)"

say "building $build (RelWithDebInfo)"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$build" upload_bench >/dev/null

mkdir -p "$work"
: >"$results"

# The server: ours when one of ours already runs, else started here and stopped at the end.
started_server=0
stop_server() { if [ "$started_server" = 1 ]; then bash "$root/scripts/firebird-server.sh" stop >&2 || true; fi; }
# The real window's X server and window manager, started here for the whole run.
x_pids=()
stop_x() { if [ ${#x_pids[@]} -gt 0 ]; then kill "${x_pids[@]}" 2>/dev/null || true; wait "${x_pids[@]}" 2>/dev/null || true; fi; }
trap 'stop_x; stop_server' EXIT
if [[ " $modes " == *" server "* ]]; then
  # A server that the project's script started already (for the tests, say) is used and left running.
  running=0
  pid="$(cat "$root/build/firebird-server.pid" 2>/dev/null || true)"
  if [[ "$pid" =~ ^[0-9]+$ ]] && kill -0 "$pid" 2>/dev/null && [ -f "$root/build/firebird-server.env" ]; then running=1; fi
  bash "$root/scripts/firebird-server.sh" start >&2 || die "could not start the Firebird server"
  grep -q "FIREBIRD_SERVER_PID" "$root/build/firebird-server.env" || die "no server settings in build/firebird-server.env"
  [ "$running" = 1 ] || started_server=1
fi

# A real window, as on an operator's desktop: Xvfb with the openbox window manager.
xdisplay=""
if [[ " $windows " == *" real "* ]]; then
  command -v Xvfb >/dev/null && command -v openbox >/dev/null ||
    die "Xvfb and openbox are needed for the real window (bash scripts/install.sh), or set WINDOWS=offscreen"
  mkdir -p "$work/x"
  chmod 700 "$work/x"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/x/display" 2>"$work/x/xvfb.log" &
  x_pids+=($!)
  for _ in $(seq 100); do [ -s "$work/x/display" ] && break; sleep 0.1; done
  [ -s "$work/x/display" ] || die "Xvfb did not start: $(cat "$work/x/xvfb.log")"
  xdisplay=":$(tr -d '\n' <"$work/x/display")"
  DISPLAY="$xdisplay" openbox --sm-disable >"$work/x/openbox.log" 2>&1 &
  x_pids+=($!)
  sleep 1
fi
[[ " $windows " == *" offscreen "* ]] || [ -n "$xdisplay" ] || die "WINDOWS must name offscreen, real or both"

now_ns() { date +%s%N; }

# One isql-fb run of the baseline script on a catalogue file; prints its RESULT line.
isql_run() {
  local db="$1" script="$2" n="$3" t0 t1
  t0="$(now_ns)"
  if [ "$mode" = server ]; then
    ISC_USER="$FIREBIRD_TEST_USER" ISC_PASSWORD="$FIREBIRD_TEST_PASSWORD" \
      isql-fb -q -b "$FIREBIRD_TEST_SERVER:$db" -i "$script" >/dev/null
  else
    isql-fb -q -b -user SYSDBA "$db" -i "$script" >/dev/null
  fi
  t1="$(now_ns)"
  awk -v n="$n" -v ns="$((t1 - t0))" 'BEGIN { s = ns / 1e9; printf "RESULT kind=isql n=%d seconds=%.3f rate=%.1f\n", n, s, n / s }'
}

record() {  # mode n round phase < RESULT line
  local line
  line="$(grep '^RESULT ' || true)"
  [ -n "$line" ] || die "$4 $3 ($1, N=$2): no result (see the output above)"
  echo "$line mode=$1 N=$2 S=$s round=$3 phase=$4" >>"$results"
  say "  $4: ${line#RESULT }"
}

for mode in $modes; do
  if [ "$mode" = server ]; then
    set -a; . "$root/build/firebird-server.env"; set +a
    export BENCH_SERVER="$FIREBIRD_TEST_SERVER" BENCH_USER="$FIREBIRD_TEST_USER" BENCH_PASSWORD="$FIREBIRD_TEST_PASSWORD"
  elif [ "$mode" = embedded ]; then
    unset BENCH_SERVER BENCH_PASSWORD
    export BENCH_USER=SYSDBA
  else
    die "unknown mode $mode (embedded or server)"
  fi
  for entry in ${sizes//,/ }; do
    n="${entry%%:*}"
    s="$picture"
    [[ "$entry" != *:* ]] || s="${entry#*:}"
    dir="$work/$mode-$n-$s"
    rm -rf "$dir"
    mkdir -p "$dir"
    chmod 755 "$work" "$dir"
    say "$mode, N=$n, S=$s: making the databases"
    "$bench" prepare "$dir" "$n" "$s" | record "$mode" "$n" 0 prepare
    "$bench" isql-script "$dir" "$dir/baseline.sql" >/dev/null
    for round in $(seq "$repeat"); do
      say "$mode, N=$n: round $round of $repeat"
      for who in tool isql minimal ${xdisplay:+window}; do
        rm -rf "${dir:?}/$who"
        mkdir -p "$dir/$who"
        cp "$dir/tolvane-empty.fdb" "$dir/$who/tolvane.fdb"
        chmod 666 "$dir/$who/tolvane.fdb"
      done
      # Interleaved, so that each pair of figures shares the machine's mood. Before each, the
      # page cache is written out, so that no run pays for the writes of the one before it.
      for phase in insert update; do
        if [[ " $windows " == *" offscreen "* ]]; then
          sync
          "$bench" tool "$dir" "$dir/tool" 2>/dev/null | record "$mode" "$n" "$round" "tool-$phase"
        fi
        if [ -n "$xdisplay" ]; then
          sync
          DISPLAY="$xdisplay" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/x" \
            "$bench" tool "$dir" "$dir/window" 2>/dev/null | record "$mode" "$n" "$round" "window-$phase"
        fi
        sync
        isql_run "$dir/isql/tolvane.fdb" "$dir/baseline.sql" "$n" | record "$mode" "$n" "$round" "isql-$phase"
        sync
        "$bench" minimal "$dir" "$dir/minimal" | record "$mode" "$n" "$round" "minimal-$phase"
      done
    done
    "$bench" syncwrite "$dir" | record "$mode" "$n" 0 syncwrite
    [ -n "${KEEP:-}" ] || rm -rf "${dir:?}"
  done
done

# The table: the best round of each figure, the worst peak memory.
awk '
function val(line, key,   m) { if (match(line, " " key "=[^ ]*")) return substr(line, RSTART + length(key) + 2, RLENGTH - length(key) - 2); return "" }
/^RESULT / {
  k = val($0, "mode") SUBSEP val($0, "N") SUBSEP val($0, "S"); phase = val($0, "phase")
  if (!(k in seen)) { seen[k] = 1; order[++count] = k }
  r = val($0, "rate") + 0
  if (phase != "prepare" && phase != "syncwrite" && r > best[k, phase]) best[k, phase] = r
  if (phase ~ /^tool/) {
    p = val($0, "peak_kb") + 0; if (p > peak[k]) peak[k] = p
    t = val($0, "paint_ms") + 0; if (!(k in paint) || t < paint[k]) paint[k] = t
  }
  if (phase == "syncwrite") { limit[k] = val($0, "limit_rate") + 0; writeus[k] = val($0, "write_us") + 0 }
}
function mark(ok) { return ok ? "ok" : "BELOW" }
END {
  printf "\nUpload benchmark: N pictures of S KiB each; articles per second, best of the rounds\n\n"
  printf "%-8s %6s %6s | %8s %8s | %8s %8s | %6s %6s | %8s %8s | %5s %5s | %9s | %7s %7s | %6s | %8s %8s\n",
    "mode", "N", "S KiB", "tool ins", "tool upd", "isql ins", "isql upd", "ratio", "ratio", "minimal", "minimal", "tool/", "min %",
    "4 syncw.", "peak", "limit", "paint", "ms/art", "ms/art"
  printf "%-8s %6s %6s | %8s %8s | %8s %8s | %6s %6s | %8s %8s | %5s %5s | %9s | %7s %7s | %6s | %8s %8s\n",
    "", "", "", "", "", "", "", "ins", "upd", "ins", "upd", "ins", "upd", "limit/s", "MB", "MB", "ms", "ins", "upd"
  for (i = 1; i <= count; i++) {
    k = order[i]; split(k, part, SUBSEP)
    ti = best[k, "tool-insert"]; tu = best[k, "tool-update"]
    bi = best[k, "isql-insert"]; bu = best[k, "isql-update"]
    mi = best[k, "minimal-insert"]; mu = best[k, "minimal-update"]
    lim = part[3] > 1048576 ? 250 : 150
    printf "%-8s %6d %6d | %8.1f %8.1f | %8.1f %8.1f | %6.2f %6.2f | %8.1f %8.1f | %5.0f %5.0f | %9.0f | %7.1f %7.1f | %6.0f | %8.2f %8.2f\n",
      part[1], part[2], part[3] / 1024, ti, tu, bi, bu, ti / bi, tu / bu, mi, mu, 100 * ti / mi, 100 * tu / mu, limit[k],
      peak[k] / 1024, lim, paint[k], 1000 / ti, 1000 / tu
    t1 = t1 sprintf("  %-8s N=%-6d S=%-8d tool/isql %s %s, tool/minimal %s %s, peak memory %s\n", part[1], part[2], part[3],
      mark(ti >= bi), mark(tu >= bu), mark(ti >= 0.8 * mi), mark(tu >= 0.8 * mu), mark(peak[k] / 1024 <= lim))
  }
  printf "\nTargets (tool/isql >= 1.00 on inserts and updates; tool/minimal >= 80%%; peak <= 150 MB with pictures\n"
  printf "up to 1 MiB, 250 MB with larger ones: 50,000 of 20 KB, 400 of 5 MB):\n%s", t1
  printf "\n4 syncw. limit/s: one article at four synchronous page writes, from the time of one write\n"
  printf "(%s). paint: start of the process to the access form painted.\n", "O_DSYNC, 8 KB, median"

  # The same tool in a real window (Xvfb with openbox): rate, against isql, and its time
  # against the offscreen run.
  w = 0
  for (i = 1; i <= count; i++) if (best[order[i], "window-insert"] > 0) w = 1
  if (!w) exit
  printf "\nReal window (Xvfb + openbox): articles per second, best of the rounds\n\n"
  printf "%-8s %6s | %8s %8s | %6s %6s | %7s %7s | %8s %8s\n", "mode", "N", "window", "window", "ratio", "ratio",
    "window/", "window/", "ms/art", "ms/art"
  printf "%-8s %6s | %8s %8s | %6s %6s | %7s %7s | %8s %8s\n", "", "", "ins", "upd", "ins", "upd", "offscr.", "offscr.",
    "ins", "upd"
  for (i = 1; i <= count; i++) {
    k = order[i]; split(k, part, SUBSEP)
    wi = best[k, "window-insert"]; wu = best[k, "window-update"]
    if (wi <= 0) continue
    bi = best[k, "isql-insert"]; bu = best[k, "isql-update"]
    ti = best[k, "tool-insert"]; tu = best[k, "tool-update"]
    # Time in a real window over time offscreen: the offscreen rate over the rate in the window.
    ri = ti > 0 ? ti / wi : 0; ru = tu > 0 ? tu / wu : 0
    printf "%-8s %6d | %8.1f %8.1f | %6.2f %6.2f | %7.2f %7.2f | %8.2f %8.2f\n", part[1], part[2], wi, wu,
      wi / bi, wu / bu, ri, ru, 1000 / wi, 1000 / wu
    need = part[1] == "embedded" ? 1.2 : 1.0
    t2 = t2 sprintf("  %-8s N=%-6d window tool/isql >= %.1f: %s %s, window/offscreen time <= 1.10: %s %s\n", part[1],
      part[2], need, mark(wi >= need * bi), mark(wu >= need * bu), ri > 0 ? mark(ri <= 1.10) : "-", ru > 0 ? mark(ru <= 1.10) : "-")
  }
  printf "\nTargets:\n%s", t2
}' "$results"
