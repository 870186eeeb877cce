#!/usr/bin/env bash
# Installs the Debian 12 packages the phone needs to build, run and be tested.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git
    clang libclang-rt-14-dev clang-format
    libgtest-dev libgmock-dev libbenchmark-dev
    libssl-dev
    qt6-base-dev qt6-svg-dev
    portaudio19-dev libwebrtc-audio-processing-dev libpulse-dev libasound2-dev libbcg729-dev
    xvfb xauth libx11-dev libxtst-dev trayer
    # A desktop's sound stack, so that the tests play and capture through a real sound server:
    # the server, its command-line clients, and ALSA's plugin that leads PortAudio to it.
    pulseaudio pulseaudio-utils libasound2-plugins
    # A standard SIP registrar and proxy for the tests against servers this project did not
    # write (the tests start their own instance on a loopback port of their own).
    kamailio
    # The diagnostic log, the command lines, MD5.
    libspdlog-dev libcli11-dev libmd-dev
    # Installing and packaging: manual pages from --help, the icon, the checks of the menu
    # entry, the AppStream data and the package, and a fresh Debian 12 to install it into.
    help2man desktop-file-utils appstream lintian mmdebstrap man-db
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
    echo "install-deps: all packages present"
    exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
    if ! command -v sudo >/dev/null; then
        echo "install-deps: missing packages: ${missing[*]}" >&2
        echo "install-deps: there is no sudo; as root run: apt-get install ${missing[*]}" >&2
        exit 1
    fi
fi
echo "install-deps: installing ${missing[*]}"
failed() {
    echo "install-deps: could not install; as root run: apt-get install ${missing[*]}" >&2
    exit 1
}
$sudo apt-get update -qq || failed
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" || failed
# The package enables a system-wide Kamailio on port 5060; the tests need none. Installed here
# only for them, it is switched off again (an existing installation is left as it was).
if [[ " ${missing[*]} " == *" kamailio "* ]] && [ -d /run/systemd/system ]; then
    $sudo systemctl disable --now kamailio >/dev/null 2>&1 || true
    echo "install-deps: kamailio is installed for the tests; its system service is left off"
fi
