#!/usr/bin/env bash
# Cross-builds the Windows version with mingw-w64 (preset "windows", in build/windows) and runs its
# tests under Wine, in Wine prefixes of that build folder; the window backend's tests use an X
# display (a private Xvfb when there is none). Installs nothing: the packages come from
# scripts/debian-packages/windows.txt, which `scripts/setup.sh test` installs. The WebView2 SDK comes
# through `dotnet` (or -DWEBVIEW2_SDK_DIR); without it, the window backend and its tests are left
# out and one line says so.
# JOBS (default: the number of processors) sets the parallel build and test jobs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=${JOBS:-$(nproc)}

for program in x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-windres wine wineserver wrestool \
    icotool convert openssl wixl msibuild msiinfo msiextract; do
    command -v "$program" >/dev/null || {
        echo "$program is missing: run scripts/setup.sh test first" >&2
        exit 1
    }
done

cmake --preset windows >/dev/null
cmake --build --preset windows --parallel "$jobs"
if [ ! -f build/windows/src/main/windows/WebView2Loader.dll ]; then
    echo "Skipped: the WebView2 window backend and its tests (no WebView2 SDK: install the .NET SDK" \
         "or configure with -DWEBVIEW2_SDK_DIR=<unpacked Microsoft.Web.WebView2 package>)"
fi

# The tests keep each prefix's Wine server up between them; they go when the tests are done.
trap 'for prefix in wine-prefix wine-prefix-display; do
          WINEPREFIX="$root/build/windows/$prefix" wineserver --kill 2>/dev/null || true
      done' EXIT
scripts/with-display.sh ctest --preset windows -j"$jobs"
