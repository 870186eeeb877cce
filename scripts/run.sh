#!/usr/bin/env bash
# Installs what is missing, builds the phone and the substitute operator, starts the operator
# on this machine's loopback addresses and runs the phone against it. Extra arguments go to
# the phone (for example --user 1001 --password 1234 on a first start).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TALVO_BUILD_DIR:-$root/build}

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVO_BUILD_TESTS=OFF \
    -DTALVO_BUILD_BENCH=OFF

log=$(mktemp -t talvo-operator.XXXXXX.log)
"$build/talvo-operator" >"$log" 2>&1 &
operator=$!
trap 'kill $operator 2>/dev/null || true; wait $operator 2>/dev/null || true' EXIT
for _ in $(seq 50); do
    grep -q '^ready' "$log" && break
    sleep 0.1
done
echo "substitute operator running (log: $log)"

args=("$@")
if [ ${#args[@]} -eq 0 ] && [ ! -s "${HOME}/ACCOUNT_INFO_TALVO PHONE" ]; then
    args=(--user 1001 --password 1234)
fi
# The handset window when there is a display to show it on, the terminal phone otherwise.
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
    "$build/talvo-phone" "${args[@]}"
else
    "$build/talvo-phone" --console "${args[@]}"
fi
