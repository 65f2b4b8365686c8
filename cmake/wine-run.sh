#!/usr/bin/env bash
# Runs a Windows console program under Wine, in a private prefix that is created on first use.
# Usage: wine-run.sh [--display] PREFIX [PROGRAM ARGS...]   (without a program: only make the
# prefix ready). With --display, windowed programs use the X display in DISPLAY (a prefix of
# their own: Wine's desktop process keeps the display it started with); without a display only
# programs that open no window can run there (listing a test program's cases, say).
#
# The prefix's server stays up for a minute after its last program, so that Wine starts once per
# test run rather than once per test. The program's output is passed on after it ends, with the
# carriage returns of Windows line ends removed; its exit code is kept. (Wine's background
# processes would otherwise hold the caller's pipes open long after the program has ended.)
set -euo pipefail
display=0
if [ "${1:-}" = --display ]; then
    display=1
    shift
fi
prefix=$1
shift

export WINEPREFIX=$prefix WINEDEBUG=-all LANG=C.UTF-8
export WINEDLLOVERRIDES="mscoree,mshtml="  # no .NET or browser engine in a test prefix
unset WAYLAND_DISPLAY
if [ $display = 0 ]; then
    unset DISPLAY  # console programs only: no window may appear
fi

mkdir -p "$(dirname "$prefix")"
(
    flock 9
    if [ ! -e "$prefix/.ready" ]; then
        wine wineboot --init </dev/null >/dev/null 2>&1 9>&-
        wineserver --wait 9>&-
        touch "$prefix/.ready"
    fi
    # Wine's processes must not inherit the lock: they outlive this script.
    if [ $# -gt 0 ] && wineserver --persistent=60 >/dev/null 2>&1 9>&-; then
        # A new server: start Wine's services now, detached from the caller's streams.
        wine cmd.exe /c exit </dev/null >/dev/null 2>&1 9>&-
    fi
) 9>"$prefix.lock"
[ $# -gt 0 ] || exit 0

output=$(mktemp)
errors=$(mktemp)
trap 'rm -f "$output" "$errors"' EXIT
status=0
wine "$@" >"$output" 2>"$errors" || status=$?
sed 's/\r$//' "$output"
sed 's/\r$//' "$errors" >&2
exit $status
