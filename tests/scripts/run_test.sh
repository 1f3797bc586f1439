#!/usr/bin/env bash
# scripts/run's standard output is the program's alone, so that it can be piped or captured:
# scripts/run in a tree of its own, with a setup and a cmake that chatter on standard output
# as apt and ninja do, and a build that makes a program printing its version line.
set -euo pipefail
run=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/scripts" "$tree/bin"
cp "$run" "$tree/scripts/run"
printf '#!/bin/sh\necho "Setting up g++ (4:14.2.0-1) ..."\n' >"$tree/scripts/setup"
cat >"$tree/bin/cmake" <<'CMAKE'
#!/bin/sh
echo "-- Configuring done"
if [ "$1" = --build ]; then
  echo "[1/1] Generating changelog.gz"
  mkdir -p "$2/app"
  printf '#!/bin/sh\n[ "$*" = --version ] && echo "mousetest 6.56"\n' >"$2/app/mousetest"
  chmod +x "$2/app/mousetest"
fi
CMAKE
chmod +x "$tree/scripts/setup" "$tree/bin/cmake" "$tree/scripts/run"
out=$(PATH="$tree/bin:$PATH" "$tree/scripts/run" --version 2>/dev/null | cat)
[ "$out" = "mousetest 6.56" ] || { printf 'run_test: ./scripts/run --version | cat printed:\n%s\n' "$out" >&2; exit 1; }
