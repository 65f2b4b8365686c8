#!/usr/bin/env bash
# Installs whatever is missing and builds one preset.
# Usage: scripts/setup.sh [run|test] [preset]
#   run  (default): what building and running the app need (scripts/debian-packages/build.txt and
#        run.txt); preset release by default.
#   test: everything that any test, benchmark or cross build needs (every list in
#        scripts/debian-packages/) and the npm test packages (package.json); preset ci by default.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
purpose=${1:-run}
case $purpose in
    run) lists=(scripts/debian-packages/build.txt scripts/debian-packages/run.txt)
         preset=${2:-release} ;;
    test) lists=(scripts/debian-packages/*.txt)
          preset=${2:-ci} ;;
    *) echo "usage: scripts/setup.sh [run|test] [preset]" >&2; exit 2 ;;
esac

need_root() { if [ "$(id -u)" -ne 0 ]; then echo sudo; fi; }

wanted=()
while read -r line; do
    line=${line%%#*}; line=$(echo "$line" | xargs)
    [ -n "$line" ] && wanted+=("$line")
done < <(cat "${lists[@]}")

# The browser tests' driver runs on Node.js and npm, from Debian or another distribution already
# on the machine.
if [ "$purpose" = test ] && { ! command -v node >/dev/null || ! command -v npm >/dev/null; }; then
    wanted+=(nodejs npm)
fi

missing=()
for p in $(printf '%s\n' "${wanted[@]}" | sort -u); do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [ "$status" = "install ok installed" ] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing Debian packages: ${missing[*]}"
    $(need_root) apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $(need_root) apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ "$purpose" = test ] &&
   { [ ! -d node_modules/playwright-core ] || [ package-lock.json -nt node_modules/.package-lock.json ]; }; then
    echo "Installing npm packages"
    npm ci --no-audit --no-fund --loglevel=error
fi

cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
