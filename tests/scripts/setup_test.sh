#!/usr/bin/env bash
# scripts/setup with stand-ins on PATH for id, dpkg-query, sudo, apt-cache and apt-get: what it
# installs, what it leaves out, and each way it fails saying why with the commands an
# administrator can run. NO_CANDIDATE names the packages the stand-in package lists lack
# (NO_LISTS: there are no lists, as before the first apt-get update);
# APT_FAIL makes apt-get fail at that step, printing its error among its progress lines.
set -euo pipefail
setup=$1
stubs=$(mktemp -d)
trap 'rm -rf "$stubs"' EXIT
stub() { printf '#!/bin/sh\n%s\n' "$2" >"$stubs/$1" && chmod +x "$stubs/$1"; }
stub id 'echo "${STUB_UID:-1000}"'
stub dpkg-query 'case " $INSTALLED " in *" $3 "*) echo "install ok installed" ;; *) exit 1 ;; esac'
stub apt-cache '[ "$1" = policy ] || exit 1
shift
if [ $# -eq 0 ]; then echo "Package files:"; [ -n "$NO_LISTS" ] || echo " 500 http://mirror stable/main amd64 Packages"; exit 0; fi
[ -z "$NO_LISTS" ] || exit 0
for p; do
  printf "%s:\n  Installed: (none)\n" "$p"
  case " $NO_CANDIDATE " in *" $p "*) echo "  Candidate: (none)" ;; *) echo "  Candidate: 1.0-1" ;; esac
done'
stub apt-get 'echo "$*" >>"$APT_LOG"
echo "Reading package lists..."
step=$1
[ "$step" = update ] || step=install
if [ "$step" = install ]; then
  for p; do
    case " $NO_CANDIDATE " in *" $p "*) echo "E: Package '"'"'$p'"'"' has no installation candidate"; exit 100 ;; esac
  done
fi
[ "$APT_FAIL" != "$step" ] || { echo "E: the $step step failed here"; exit 100; }
echo "Setting up everything..."'
stub sudo 'case $1 in -n) exit 0 ;; esac; exec "$@"'
export APT_LOG=$stubs/apt.log APT_FAIL= NO_CANDIDATE= NO_LISTS= INSTALLED= STUB_UID=1000
build="g++ cmake ninja-build pkg-config libncurses-dev man-db"
# The test packages as setup lists them (one a line, comments after them), without mlterm: a
# package added there needs no edit here.
tests_but_mlterm=$(sed -n '/^test_packages=(/,/^)/{/^test_packages=(/d;/^)/d;s/#.*//;/^ *$/d;p}' "$setup" |
  awk '$1 != "mlterm" { printf "%s%s", sep, $1; sep = " " }')
left_out="setup: mlterm is not in this release of Debian (no installation candidate): left out, the tests that need it skip"
failed=0
fail() { printf 'setup_test: %s\n%s\n' "$1" "$2" >&2; failed=1; }
run() { : >"$APT_LOG"; PATH="$stubs:$PATH" "$@" </dev/null 2>&1; }
# Fails the case unless the output has the reason and the commands for an administrator.
expect_cannot() {  # case, output, reason, packages
  grep -qxF "setup: missing Debian packages, and $3; an administrator can install them with:" <<<"$2" &&
    grep -qxF "  apt-get update && apt-get install --no-install-recommends $4" <<<"$2" ||
    fail "$1: expected \"$3\" and the commands for: $4; got:" "$2"
}

# sudo asks for a password on the terminal and refuses three wrong ones: what is to be
# installed, and why, is said before the password is asked for.
stub sudo 'case $1 in -n) exit 1 ;; -v) echo "sudo: 3 incorrect password attempts" >&2; exit 1 ;; esac; exit 1'
out=$(PATH="$stubs:$PATH" script -qec "$setup" /dev/null </dev/null 2>&1 | tr -d '\r') && fail "password refused: status 0" "$out"
expect_cannot "password refused" "$out" "sudo failed" "$build"
said=$(grep -n "^setup: to build and run mousetest, installing these Debian packages with sudo apt-get: $build" <<<"$out" | cut -d: -f1)
asked=$(grep -n "incorrect password" <<<"$out" | cut -d: -f1)
[ -n "$said" ] && [ -n "$asked" ] && [ "$said" -lt "$asked" ] || fail "password refused: not said before the password" "$out"

# Without a terminal to ask on, the commands printed leave out the test package this release lacks.
out=$(NO_CANDIDATE=mlterm run "$setup" --test) && fail "no terminal: status 0" "$out"
expect_cannot "no terminal" "$out" "sudo needs a password but there is no terminal to ask on" "$build $tests_but_mlterm"
[ "$(grep -cF "$left_out" <<<"$out")" = 1 ] || fail "no terminal: expected the left-out line once" "$out"

# With no package lists yet, nothing can be told missing from the release: nothing is left out.
out=$(NO_LISTS=1 run "$setup" --test) && fail "no lists: status 0" "$out"
expect_cannot "no lists" "$out" "sudo needs a password but there is no terminal to ask on" \
  "$build ${tests_but_mlterm/xdotool/xdotool mlterm}"
! grep -q "left out" <<<"$out" || fail "no lists: a package left out" "$out"

# Nothing to install but a test package this release lacks: its line, its name on standard
# output for scripts/test, and no password asked.
out=$(INSTALLED="$build $tests_but_mlterm" NO_CANDIDATE=mlterm PATH="$stubs:$PATH" "$setup" --test \
  </dev/null 2>"$stubs/stderr") || fail "only mlterm missing: failed" "$out"
[ "$out" = mlterm ] && [ "$(cat "$stubs/stderr")" = "$left_out" ] ||
  fail "only mlterm missing: expected mlterm, and the left-out line alone on standard error" "$out
$(cat "$stubs/stderr")"

# As root: mlterm left out with its line, everything else installed, apt's progress not shown.
out=$(STUB_UID=0 NO_CANDIDATE=mlterm run "$setup" --test) || fail "root, no mlterm: failed" "$out"
[ "$(grep -cF "$left_out" <<<"$out")" = 1 ] || fail "root, no mlterm: expected the left-out line once" "$out"
grep -qxF "update -q" "$APT_LOG" &&
  grep -qxF "install -y -q --no-install-recommends $build $tests_but_mlterm" "$APT_LOG" ||
  fail "root, no mlterm: apt-get was run as:" "$(cat "$APT_LOG")"
! grep -q "Reading package lists\|Setting up" <<<"$out" || fail "root, no mlterm: apt's progress shown" "$out"

# A build package with no candidate, an extra package too, fails with apt's output shown whole.
for missing in cmake debootstrap; do
  out=$(STUB_UID=0 NO_CANDIDATE="mlterm $missing" MOUSETEST_SETUP_EXTRA=debootstrap run "$setup") &&
    fail "no $missing: status 0" "$out"
  expect_cannot "no $missing" "$out" "apt-get install failed" "$build debootstrap"
  grep -qxF "Reading package lists..." <<<"$out" && grep -qxF "E: Package '$missing' has no installation candidate" <<<"$out" ||
    fail "no $missing: apt's output not shown whole" "$out"
done

# sudo lets the user in, and apt-get update fails: its output is shown.
stub sudo 'case $1 in -n) exit 0 ;; esac; exec "$@"'
out=$(APT_FAIL=update run "$setup") && fail "update failing: status 0" "$out"
expect_cannot "update failing" "$out" "apt-get update failed" "$build"
grep -qxF "E: the update step failed here" <<<"$out" || fail "update failing: apt's error not shown" "$out"
exit "$failed"
