#!/usr/bin/env bash
# Sets everything up and runs every test: the normal build, the sanitizer build
# and the fuzzers, against a Firebird server on loopback that this script starts
# and stops. Exits non-zero when anything fails; goes on after a failure so that
# one run shows all of them.
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root" || exit 1
jobs="$(nproc)"
logs="$root/build/test-results"
status=0
summary=()

step() { printf '\n==== %s\n' "$*"; }
fail() { echo "test.sh: FAILED: $*" >&2; status=1; }

step "install"
bash scripts/install.sh || { echo "test.sh: install failed" >&2; exit 1; }

step "build"
bash scripts/build.sh || { echo "test.sh: build failed" >&2; exit 1; }
mkdir -p "$logs"

step "Firebird server"
server_started=0
stop_server() {
  if [ "$server_started" = 1 ]; then
    bash "$root/scripts/firebird-server.sh" stop || true
  fi
}
trap stop_server EXIT
if bash scripts/firebird-server.sh start; then
  server_started=1
  set -a
  # shellcheck disable=SC1091
  . build/firebird-server.env
  set +a
  echo "server: $FIREBIRD_TEST_SERVER"
else
  fail "Firebird server did not start; the login tests will say they were skipped"
fi

# Counts one ctest run from its JUnit file into the summary and the totals.
total_pass=0 total_fail=0 total_skip=0
count() {
  local name="$1" xml="$2" line tests failures skipped disabled
  # ctest writes the attributes of <testsuite> one to a line.
  line="$(head -c 4000 "$xml" 2>/dev/null | tr '\n\t' '  ' | grep -m1 -o '<testsuite [^>]*>')" ||
    { summary+=("$name: no results"); return; }
  attr() { sed -n "s/.* $1=\"\([0-9]*\)\".*/\1/p" <<<"$line"; }
  tests="$(attr tests)"; failures="$(attr failures)"; skipped="$(attr skipped)"; disabled="$(attr disabled)"
  : "${tests:=0}" "${failures:=0}" "${skipped:=0}" "${disabled:=0}"
  skipped=$((skipped + disabled))
  local passed=$((tests - failures - skipped))
  summary+=("$name: $passed passed, $failures failed, $skipped skipped")
  total_pass=$((total_pass + passed)); total_fail=$((total_fail + failures)); total_skip=$((total_skip + skipped))
}

# run_ctest NAME DIR LOCALE [ctest options]: the tests see LOCALE in LC_ALL and LANG (set for
# ctest alone: the shell itself would complain about a locale the system has not generated).
run_ctest() {
  local name="$1" dir="$2" locale="$3"
  shift 3
  step "ctest: $name ($locale)"
  env LC_ALL="$locale" LANG="$locale" \
    ctest --test-dir "$dir" --output-on-failure --no-tests=error --timeout 300 -j "$jobs" \
    --output-junit "$logs/$name.xml" "$@" || fail "ctest $name"
  count "$name" "$logs/$name.xml"
}

# Everything in the C locale, then the forms (access form, connect, upload, command line)
# again as a Spanish desktop runs them: Qt takes its dates, times and formats from LC_ALL/LANG
# with its own data, so no system locale needs generating.
run_ctest tests build C.UTF-8
run_ctest forms-es_ES build es_ES.UTF-8 -L '^forms$'

step "sanitizer build"
if bash scripts/build.sh --sanitize; then
  ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 run_ctest sanitizer build-asan C.UTF-8
else
  fail "sanitizer build"
fi

if [ -f scripts/fuzz.sh ]; then
  step "fuzz"
  bash scripts/fuzz.sh || fail "fuzz"
fi

step "summary"
for s in "${summary[@]}"; do echo "$s"; done
echo "Total: $total_pass passed, $total_fail failed, $total_skip skipped"
if [ "$status" -ne 0 ]; then echo "test.sh: some steps failed" >&2; fi
exit "$status"
