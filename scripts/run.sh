#!/usr/bin/env bash
# Installs what is missing, builds the phone and the substitute operator, starts the operator
# on this machine's loopback addresses and runs the phone against it. Extra arguments go to
# the phone (for example --user 1002 --password 1234); without --user the phone logs in with
# the account it saved, or as 1001 with PIN 1234 the first time.
#
# Both programs use the local deployment (talvo-deployment-local.conf beside the programs:
# every port at 1024 or above, so no special rights are needed); $TALVO_DEPLOYMENT names
# another file.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TALVO_BUILD_DIR:-$root/build}

say() { echo "run: $*"; }

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVO_BUILD_TESTS=OFF \
    -DTALVO_BUILD_BENCH=OFF

export TALVO_DEPLOYMENT=${TALVO_DEPLOYMENT:-$build/talvo-deployment-local.conf}

# The operator's test lines and accounts (see talvo-operator --help).
default_user=1001
default_pin=1234

log=$(mktemp -t talvo-operator.XXXXXX.log)
# The SMS server sits beside the balance server, the top-up server (TCP) beside it; the
# directory announces both.
"$build/talvo-operator" --deployment "$TALVO_DEPLOYMENT" --sms 127.0.0.1:10317 \
    --topup 127.0.0.1:10318 >"$log" 2>&1 &
operator=$!
trap 'kill $operator 2>/dev/null || true; wait $operator 2>/dev/null || true' EXIT

# Its "ready" line comes once every port is bound; without it the phone would wait for a
# switch that never answers.
ready=no
for _ in $(seq 100); do
    if grep -q '^ready' "$log"; then
        ready=yes
        break
    fi
    kill -0 "$operator" 2>/dev/null || break
    sleep 0.1
done
if [ "$ready" != yes ]; then
    code=0
    if kill -0 "$operator" 2>/dev/null; then
        kill "$operator" 2>/dev/null || true
        wait "$operator" 2>/dev/null || true
        code=1
        echo "run: the substitute operator did not report ready within 10 s" >&2
    else
        wait "$operator" || code=$?
        echo "run: the substitute operator stopped (exit code $code):" >&2
    fi
    cat "$log" >&2
    if grep -q 'in use' "$log"; then
        echo "run: another talvo-operator (an earlier scripts/run.sh?) or another program holds" \
            "its ports; see $TALVO_DEPLOYMENT" >&2
    fi
    trap - EXIT
    exit $((code == 0 ? 1 : code))
fi
say "substitute operator ready on the ports of $TALVO_DEPLOYMENT (log: $log)"
grep -v '^ready' "$log" | sed 's/^/run: /' || true

# The record directory the phone uses: HOMEDRIVE + HOMEPATH when both are set, else $HOME.
if [ -n "${HOMEDRIVE:-}" ] && [ -n "${HOMEPATH:-}" ]; then
    records="$HOMEDRIVE$HOMEPATH"
else
    records="${HOME:-}"
fi
account_file="${records%/}/ACCOUNT_INFO_TALVO PHONE"

args=("$@")
user=""
for ((i = 0; i < ${#args[@]}; i++)); do
    [ "${args[i]}" = --user ] && [ $((i + 1)) -lt ${#args[@]} ] && user=${args[i + 1]}
done
if [ -n "$user" ]; then
    say "logging in as $user (given on the command line)"
elif [ ! -s "$account_file" ]; then
    args+=(--user "$default_user" --password "$default_pin")
    say "logging in as $default_user, PIN $default_pin"
else
    saved=$(head -c 50 "$account_file" | tr '\0' '\n' | head -n 1)
    say "logging in as ${saved:-?} (the account saved in $account_file)"
fi
say "the substitute operator knows the accounts 1001 and 1002, PIN $default_pin"
say "numbers to dial: 600 echoes what you say, 111 voice menu (a prompt, then keypad" \
    "digits), 486 busy, 700 rings and never answers, 701 rings and answers after 2 s;" \
    "1001 and 1002 call each other when a phone is logged in with the other"

# The handset window when there is a display to show it on, the terminal phone otherwise.
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
    "$build/talvo-phone" "${args[@]}"
else
    say "terminal phone: type status, dial NUMBER, hangup, quit"
    "$build/talvo-phone" --console "${args[@]}"
fi
