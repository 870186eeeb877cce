#!/bin/sh
# Runs inside a fresh Debian 12 on which the talvo-phone package was just installed (see
# package-test.sh), as root, and checks as a normal user (nobody) what such a user meets:
# talvo-phone --version, man talvo-phone, the menu entry's command starting the window, and the
# terminal phone registering with the installed talvo-operator, writing a diagnostic log.
set -eu
say() { echo "installed: $*"; }
fail() {
    echo "installed: $*" >&2
    exit 1
}

home=/tmp/home-nobody
mkdir -p "$home"
chown 65534:65534 "$home"
# wait_for PATTERN FILE PID SECONDS WHAT: until FILE has a line matching PATTERN, while PID runs.
wait_for() {
    i=0
    until grep -q "$1" "$2"; do
        i=$((i + 1))
        if [ $i -gt $(($4 * 10)) ] || ! kill -0 "$3" 2>/dev/null; then
            fail "$5: $(cat "$2")"
        fi
        sleep 0.1
    done
}
as_user() {
    setpriv --reuid=65534 --regid=65534 --clear-groups \
        env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 "$@"
}
# The same for a program started in the background (`spawn_as_user PROGRAM ... &`): the
# background subshell becomes the program (exec, then setpriv and env exec it in turn), so $!
# is the program's own process and a kill reaches it, not only a subshell around it.
spawn_as_user() {
    exec setpriv --reuid=65534 --regid=65534 --clear-groups \
        env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 "$@"
}
# Whatever this check started ends with it, passed or failed: the fresh root shares the
# machine's network, and a program left running would hold its ports.
started=""
trap 'for pid in $started; do kill "$pid" 2>/dev/null || true; done' EXIT

version=$(as_user talvo-phone --version)
say "$version"
echo "$version" | grep -Eq '^talvo-phone [0-9]+\.[0-9]+\.[0-9]+$' || fail "odd version: $version"

as_user sh -c 'MANPAGER=cat man talvo-phone' >/tmp/man.txt 2>/tmp/man.err ||
    fail "man talvo-phone: $(cat /tmp/man.err)"
for text in '--console' 'talvo-deployment.conf' 'talvo-operator'; do
    grep -q -- "$text" /tmp/man.txt || fail "man talvo-phone does not mention $text"
done
as_user sh -c 'MANPAGER=cat man talvo-operator' | grep -q -- '--deployment' ||
    fail "man talvo-operator does not list --deployment"
say "man talvo-phone: $(grep -c . /tmp/man.txt) lines"

# The menu entry: its command is on the PATH, its icon in the theme, and the command starts the
# window (on Qt's offscreen platform; the first start waits in the account dialog).
entry=/usr/share/applications/com.talvo.Phone.desktop
[ -f "$entry" ] || fail "no menu entry $entry"
exec_line=$(sed -n 's/^Exec=//p' "$entry")
icon=$(sed -n 's/^Icon=//p' "$entry")
command -v "${exec_line%% *}" >/dev/null || fail "the menu entry's command $exec_line is not on the PATH"
for size in 16x16 32x32 48x48 256x256; do
    [ -f "/usr/share/icons/hicolor/$size/apps/$icon.png" ] || fail "no $size icon $icon"
done
[ -f "/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon $icon"
# shellcheck disable=SC2086 # the Exec line is a command with its arguments
spawn_as_user env QT_QPA_PLATFORM=offscreen $exec_line >/tmp/window.log 2>&1 &
window=$!
started="$started $window"
sleep 5
kill -0 "$window" 2>/dev/null || fail "the menu entry's command ended: $(cat /tmp/window.log)"
grep -q window "$home/RUNNING_TALVO PHONE" || fail "the window does not hold the home directory"
{
    kill "$window"
    wait "$window"
} 2>/dev/null || true
rm -f "$home/RUNNING_TALVO PHONE"
say "the menu entry starts the window"

# The terminal phone against the installed operator, on the installed trial deployment.
local_conf=/usr/share/talvo-phone/talvo-deployment-local.conf
spawn_as_user talvo-operator --deployment "$local_conf" >/tmp/operator.log 2>&1 &
operator=$!
started="$started $operator"
wait_for '^ready' /tmp/operator.log "$operator" 10 "the operator did not get ready"
mkfifo /tmp/phone.in
chmod 666 /tmp/phone.in
spawn_as_user talvo-phone --console --deployment "$local_conf" --user 1001 --password 1234 \
    --audio null --log "$home/phone.log" </tmp/phone.in >/tmp/phone.out 2>&1 &
phone=$!
started="$started $phone"
exec 3>/tmp/phone.in
wait_for '^balance: 12.50 USD' /tmp/phone.out "$phone" 20 "the phone did not register"
echo quit >&3
wait "$phone" || fail "the phone ended with an error: $(cat /tmp/phone.out)"
{
    kill "$operator"
    wait "$operator"
} 2>/dev/null || true
grep -q 'status: Registered' /tmp/phone.out || fail "no Registered: $(cat /tmp/phone.out)"
grep -q '\[info\] .* status: Registered' "$home/phone.log" || fail "the log lacks the registration"
say "the terminal phone registered with the installed operator: $(grep -c . "$home/phone.log") log lines"
