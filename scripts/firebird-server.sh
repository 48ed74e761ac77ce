#!/usr/bin/env bash
# Starts or stops a Firebird 3 server on 127.0.0.1:3050 for the login tests.
#
#   scripts/firebird-server.sh start   # idempotent; writes the env file below
#   scripts/firebird-server.sh stop    # idempotent; stops the server that start started
#
# start, when no server of ours runs:
#   1. sets the test user TIVORA_TEST with a new random password (and the right to create
#      databases) in the security database, opened embedded as SYSDBA while no server runs;
#   2. starts /usr/sbin/firebird in the background (it listens on loopback only:
#      RemoteBindAddress = localhost in the packaged firebird.conf, checked here);
#   3. waits until 127.0.0.1:3050 accepts connections (at most FIREBIRD_START_TIMEOUT seconds,
#      30 by default);
#   4. writes build/firebird-server.env (or $FIREBIRD_ENV_FILE), mode 600:
#        FIREBIRD_TEST_SERVER=localhost/3050
#        FIREBIRD_TEST_USER=TIVORA_TEST
#        FIREBIRD_TEST_PASSWORD=...
#        FIREBIRD_SERVER_PID=...
#      and the process id to the file of the same name ending in .pid.
# Load it with:  set -a; . build/firebird-server.env; set +a
#
# While the server runs it holds its databases and the security database: do not open those
# files embedded at the same time. New database files that no server holds can still be made
# embedded (tests do that, then reach them through the server).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
env_file="${FIREBIRD_ENV_FILE:-$root/build/firebird-server.env}"
pid_file="${env_file%.env}.pid"
log_file="${env_file%.env}.log"
server_bin="${FIREBIRD_SERVER_BIN:-/usr/sbin/firebird}"
conf_file="${FIREBIRD_CONF_FILE:-/etc/firebird/3.0/firebird.conf}"
timeout_s="${FIREBIRD_START_TIMEOUT:-30}"
user="TIVORA_TEST"
host=127.0.0.1
port=3050

say() { printf 'firebird-server: %s\n' "$*"; }
die() { printf 'firebird-server: error: %s\n' "$*" >&2; exit 1; }

# "localhost" may resolve to ::1 only, so the server may listen on either loopback address.
listening() {
  timeout 1 bash -c "exec 3<>/dev/tcp/$host/$port" 2>/dev/null ||
    timeout 1 bash -c "exec 3<>/dev/tcp/::1/$port" 2>/dev/null
}

# The process id that start saved, when that process still runs the server.
our_pid() {
  local pid
  [ -f "$pid_file" ] || return 1
  pid="$(cat "$pid_file" 2>/dev/null)"
  [[ "$pid" =~ ^[0-9]+$ ]] || return 1
  kill -0 "$pid" 2>/dev/null || return 1
  [ "$(readlink -f "/proc/$pid/exe" 2>/dev/null)" = "$(readlink -f "$server_bin")" ] || return 1
  echo "$pid"
}

check_loopback_only() {
  local bind
  bind="$(sed -n 's/^[[:space:]]*RemoteBindAddress[[:space:]]*=[[:space:]]*\([^[:space:]#]*\).*/\1/p' "$conf_file" 2>/dev/null | tail -n 1)"
  case "$bind" in
    localhost|127.0.0.1) ;;
    *) die "$conf_file does not restrict the server to loopback (RemoteBindAddress = '${bind:-<unset>}'); set RemoteBindAddress = localhost there before starting a server with a test login" ;;
  esac
}

start() {
  local pid
  if pid="$(our_pid)"; then
    if [ -f "$env_file" ]; then
      say "already running (pid $pid); settings in $env_file"
      return 0
    fi
    say "running (pid $pid) but $env_file is missing: restarting"
    stop
  fi
  [ -x "$server_bin" ] || die "$server_bin not found (install firebird3.0-server)"
  command -v isql-fb >/dev/null || die "isql-fb not found (install firebird3.0-utils)"
  if listening; then
    die "something already listens on $host:$port that this script did not start; stop it first"
  fi
  if pgrep -x firebird >/dev/null 2>&1 || pgrep -x fbguard >/dev/null 2>&1; then
    die "a Firebird server process runs already (not started by this script); stop it first"
  fi
  check_loopback_only

  # 1. The test user, set while no server holds the security database.
  local password
  password="$(head -c 64 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 24)"
  [ "${#password}" -ge 16 ] || die "could not make a random password"
  local out
  if ! out="$(printf "CREATE OR ALTER USER %s PASSWORD '%s' USING PLUGIN Srp;\nGRANT CREATE DATABASE TO USER %s;\nCOMMIT;\n" \
                "$user" "$password" "$user" | isql-fb -q -b -user SYSDBA security.db 2>&1)"; then
    die "could not set the test user in the security database: $out"
  fi

  # 2. The server, in the background, in a session of its own.
  mkdir -p "$(dirname "$env_file")"
  : >"$log_file"
  setsid "$server_bin" </dev/null >>"$log_file" 2>&1 &
  pid=$!
  (umask 077; echo "$pid" >"$pid_file")

  # 3. Wait until it listens.
  local waited=0
  until listening; do
    if ! kill -0 "$pid" 2>/dev/null; then
      rm -f "$pid_file"
      die "the server exited before listening on $host:$port; its output ($log_file): $(tail -n 20 "$log_file")"
    fi
    if [ "$waited" -ge "$((timeout_s * 5))" ]; then
      kill "$pid" 2>/dev/null || true
      rm -f "$pid_file"
      die "the server did not listen on $host:$port within ${timeout_s}s; its output ($log_file): $(tail -n 20 "$log_file")"
    fi
    sleep 0.2
    waited=$((waited + 1))
  done

  # 4. The settings for the tests, readable by the owner only.
  local tmp
  tmp="$(umask 077; mktemp "${env_file}.XXXXXX")"
  cat >"$tmp" <<EOF
FIREBIRD_TEST_SERVER=localhost/$port
FIREBIRD_TEST_USER=$user
FIREBIRD_TEST_PASSWORD=$password
FIREBIRD_SERVER_PID=$pid
EOF
  chmod 600 "$tmp"
  mv -f "$tmp" "$env_file"
  say "started (pid $pid) on $host:$port; settings in $env_file"
}

stop() {
  local pid
  if ! pid="$(our_pid)"; then
    rm -f "$pid_file" "$env_file"
    say "not running"
    return 0
  fi
  kill -TERM "$pid" 2>/dev/null || true
  local waited=0
  while kill -0 "$pid" 2>/dev/null; do
    if [ "$waited" -ge 150 ]; then
      say "pid $pid did not stop within 30s: killing it"
      kill -KILL "$pid" 2>/dev/null || true
    fi
    [ "$waited" -ge 200 ] && die "pid $pid did not exit"
    sleep 0.2
    waited=$((waited + 1))
  done
  rm -f "$pid_file" "$env_file"
  say "stopped (pid $pid)"
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop" >&2; exit 2 ;;
esac
