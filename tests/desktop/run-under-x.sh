#!/usr/bin/env bash
# Runs a command on a virtual X server of its own with a notification area (a system tray),
# as a desktop has: run-under-x.sh COMMAND [ARGS...]. TALVO_X_SCREEN sets the screen
# (WIDTHxHEIGHTxDEPTH, 1280x1024x24 unless set).
set -euo pipefail
if [ -z "${TALVO_UNDER_X:-}" ]; then
    exec xvfb-run -a -s "-screen 0 ${TALVO_X_SCREEN:-1280x1024x24}" env TALVO_UNDER_X=1 QT_QPA_PLATFORM=xcb \
        "$0" "$@"
fi
tray=""
if command -v trayer >/dev/null 2>&1; then
    trayer --edge bottom --align right --widthtype request --height 28 --transparent false \
        --SetDockType true >/dev/null 2>&1 &
    tray=$!
else
    echo "run-under-x: trayer not found; the display has no notification area" >&2
fi
status=0
"$@" || status=$?
if [ -n "$tray" ]; then
    kill "$tray" 2>/dev/null || true
    wait "$tray" 2>/dev/null || true
fi
exit "$status"
