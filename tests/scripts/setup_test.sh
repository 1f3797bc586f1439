#!/usr/bin/env bash
# scripts/setup as a user for whom it cannot install: each way it fails says why and prints
# the apt-get line an administrator can run. id, dpkg-query, sudo and apt-get are stand-ins
# on PATH: a user, nothing installed, and a sudo that behaves as each case needs.
set -euo pipefail
setup=$1
stubs=$(mktemp -d)
trap 'rm -rf "$stubs"' EXIT
stub() { printf '#!/bin/sh\n%s\n' "$2" >"$stubs/$1" && chmod +x "$stubs/$1"; }
stub id 'echo 1000'
stub dpkg-query 'exit 1'
stub apt-get 'exit 100'
failed=0
expect() {  # name, output, expected reason
  if ! grep -qF "setup: missing Debian packages, and $3; an administrator can install them with:" <<<"$2" ||
    ! grep -qF "apt-get install --no-install-recommends g++ cmake" <<<"$2"; then
    printf 'setup_test: %s: expected "%s" and the install line, got:\n%s\n' "$1" "$3" "$2" >&2
    failed=1
  fi
}

# sudo asks for a password on the terminal and refuses three wrong ones.
stub sudo 'case $1 in -n) exit 1 ;; -v) echo "sudo: 3 incorrect password attempts" >&2; exit 1 ;; esac; exit 1'
out=$(PATH="$stubs:$PATH" script -qec "$setup" /dev/null </dev/null 2>&1) && failed=1
expect "password refused" "$out" "sudo failed"

# The same without a terminal to ask on.
out=$(PATH="$stubs:$PATH" "$setup" </dev/null 2>&1) && failed=1
expect "no terminal" "$out" "sudo needs a password but there is no terminal to ask on"

# sudo lets the user in, and apt-get fails.
stub sudo 'case $1 in -n) exit 0 ;; esac; exec "$@"'
out=$(PATH="$stubs:$PATH" "$setup" </dev/null 2>&1) && failed=1
expect "apt-get failing" "$out" "apt-get update failed"
exit "$failed"
