#!/usr/bin/env bash
# A private sound server for test runs: PulseAudio with one null sink, whose monitor is the
# default source, so that whatever is played can be captured again. It needs no session bus,
# no X and no login session, and works for root and for normal users alike; it touches
# nothing outside its own temporary directory.
#
#   scripts/sound-server.sh COMMAND [ARGS...]   runs COMMAND with the server, then stops it
#   source scripts/sound-server.sh              defines start_sound_server / stop_sound_server
#
# start_sound_server exports PULSE_SERVER (and the client settings beside it) for everything
# started afterwards, the ALSA "pulse" plugin included. When the server cannot start it says
# so and returns 1; the tests that need it then skip.

sound_server_pid=""
sound_server_dir=""

start_sound_server() {
    if ! command -v pulseaudio >/dev/null; then
        echo "sound server: pulseaudio is not installed; the sound device tests will skip"
        return 1
    fi
    sound_server_dir=$(mktemp -d "${TMPDIR:-/tmp}/talvo-sound.XXXXXX")
    local dir=$sound_server_dir
    cat >"$dir/server.pa" <<EOF
load-module module-native-protocol-unix auth-anonymous=1 socket=$dir/native
load-module module-null-sink sink_name=talvo_null sink_properties=device.description=talvo-null
set-default-sink talvo_null
set-default-source talvo_null.monitor
EOF
    # Clients never start a server of their own, and keep their cookie here.
    echo "autospawn = no" >"$dir/client.conf"
    # The server's home, runtime and state directories are all this one, so that a root
    # run leaves nothing in /root and a user's own sound server (if any) is left alone.
    HOME=$dir XDG_RUNTIME_DIR=$dir XDG_CONFIG_HOME=$dir PULSE_RUNTIME_PATH=$dir/runtime \
        PULSE_STATE_PATH=$dir/state PULSE_CLIENTCONFIG=$dir/client.conf \
        PULSE_COOKIE=$dir/cookie DBUS_SESSION_BUS_ADDRESS=disabled: \
        pulseaudio --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
        --system=no --realtime=no --high-priority=no -n -F "$dir/server.pa" \
        --log-target=stderr >"$dir/server.log" 2>&1 &
    sound_server_pid=$!

    export PULSE_SERVER=unix:$dir/native PULSE_CLIENTCONFIG=$dir/client.conf
    export PULSE_COOKIE=$dir/cookie
    local tries
    for tries in $(seq 50); do
        if pactl info >/dev/null 2>&1; then
            echo "sound server: PulseAudio with a null sink at $PULSE_SERVER"
            return 0
        fi
        kill -0 "$sound_server_pid" 2>/dev/null || break
        sleep 0.2
    done
    echo "sound server: PulseAudio did not start; the sound device tests will skip. Its log:"
    sed 's/^/    /' "$dir/server.log"
    stop_sound_server
    # Pointed nowhere, so that no test reaches a sound server of the user's session instead.
    export PULSE_SERVER=unix:$dir/none
    return 1
}

stop_sound_server() {
    if [ -n "$sound_server_pid" ]; then
        kill "$sound_server_pid" 2>/dev/null || true
        wait "$sound_server_pid" 2>/dev/null || true
        sound_server_pid=""
    fi
    if [ -n "$sound_server_dir" ]; then
        rm -rf "$sound_server_dir"
        sound_server_dir=""
    fi
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -uo pipefail
    if [ $# -eq 0 ]; then
        echo "usage: $0 COMMAND [ARGS...]" >&2
        exit 2
    fi
    trap stop_sound_server EXIT
    trap 'exit 130' INT TERM
    start_sound_server || true
    "$@"
fi
