#!/usr/bin/env bash
# Builds the Debian package from a release build (cpack -G DEB), installs it with apt and starts
# the installed app under a display with empty per-user folders: its window must appear and show
# the start page, and closing the window through the window manager must end the app with exit
# status 0. A package that was not installed before is removed again at the end.
#
# Usage: scripts/package-smoke.sh
#   CORVENA_PACKAGE_BUILD=dir   the build to package (default build/release, the release preset)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${CORVENA_PACKAGE_BUILD:-build/release}
sudo=$([ "$(id -u)" -ne 0 ] && echo sudo || true)

fail() { echo "package-smoke: $*" >&2; exit 1; }

if [ "$build" = build/release ]; then
    scripts/setup.sh test release >/dev/null
else
    [ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build" >/dev/null
fi
rm -f "$build"/corvena_*.deb
(cd "$build" && cpack -G DEB >/dev/null) || fail "cpack failed (see $build/_CPack_Packages)"
deb=$(ls "$build"/corvena_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "cpack made no corvena_*.deb"
deb=$(realpath "$deb")
echo "package: $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB)"

# What the package holds and needs.
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for wanted in '/bin/corvena$' '/share/applications/.*\.desktop$' '/share/icons/hicolor/.*/apps/.*\.png$' \
    '/share/metainfo/.*\.metainfo\.xml$'; do
    grep -qE "$wanted" <<<"$contents" || fail "no file matching $wanted in the package"
done
depends=$(dpkg-deb -f "$deb" Depends)
for library in libwebkit2gtk-4.1-0 libgtk-3-0 libc6; do
    grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done

was_installed=$(dpkg-query -W -f='${Status}' corvena 2>/dev/null || true)
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --reinstall "$deb" >/dev/null
cleanup() {
    if [ "$was_installed" != "install ok installed" ]; then
        DEBIAN_FRONTEND=noninteractive $sudo apt-get remove -y -qq corvena >/dev/null || true
    fi
}
trap cleanup EXIT

installed=$(dpkg -L corvena)
app=$(grep -E '/bin/corvena$' <<<"$installed" | head -n 1)
[ -x "$app" ] || fail "installed executable not found"
metainfo=$(grep -E '/share/metainfo/.*\.xml$' <<<"$installed" | head -n 1)
appstreamcli validate --no-net "$metainfo" >/dev/null || fail "appstreamcli rejects $metainfo"
desktop=$(grep -E '/share/applications/.*\.desktop$' <<<"$installed" | head -n 1)
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $desktop"
fi
# AppStream ties the metainfo to the desktop entry by its file name.
grep -q "<launchable type=\"desktop-id\">$(basename "$desktop")</launchable>" "$metainfo" \
    || fail "$metainfo does not name $(basename "$desktop")"
echo "installed: $app, $desktop, $metainfo"

export CORVENA_SMOKE_APP=$app
scripts/with-display.sh bash -c '
set -euo pipefail
fail() { echo "package-smoke: $*" >&2; exit 1; }
home=$(mktemp -d)
# The engine helper processes may still write their caches for a moment after the app ends.
clean_home() { for _ in 1 2 3 4 5; do rm -rf "$home" 2>/dev/null && return 0; sleep 1; done; return 0; }
trap clean_home EXIT
export XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache
"$CORVENA_SMOKE_APP" >"$home/app.log" 2>&1 &
app=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --pid "$app" --name "^Corvena\$" | head -n 1) \
    || { cat "$home/app.log" >&2; fail "no window titled Corvena within 60 s"; }
# The start page is shown once the window holds more than a plain background: its logo, text
# and buttons bring many colours.
colours=0
for _ in $(seq 60); do
    colours=$(import -silent -window "$window" png:- 2>/dev/null | identify -format "%k" - 2>/dev/null || echo 0)
    [ "${colours:-0}" -gt 50 ] && break
    sleep 0.5
done
[ "${colours:-0}" -gt 50 ] || { cat "$home/app.log" >&2; fail "the window stays blank ($colours colours)"; }
echo "window $window shows the start page ($colours colours)"
wmctrl -i -c "$window"
status=0
for _ in $(seq 300); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app" 2>/dev/null; then kill -9 "$app"; fail "the app did not end within 30 s of closing"; fi
wait "$app" || status=$?
[ "$status" -eq 0 ] || { cat "$home/app.log" >&2; fail "the app ended with status $status"; }
echo "closed cleanly, exit status 0"
'
