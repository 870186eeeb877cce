#!/usr/bin/env bash
# Builds the Debian package from a normal build folder and checks it as a user meets it:
#   1. the menu entry, the AppStream data and the package pass desktop-file-validate,
#      appstreamcli and lintian (warnings allowed, no errors);
#   2. cmake --install puts exactly the package's files in place;
#   3. apt installs the package into a fresh Debian 12 made by mmdebstrap, pulling in what it
#      depends on, and there, as a normal user, the installed programs work
#      (scripts/installed-phone-check.sh).
# Usage: package-test.sh BUILD_DIR. TALVO_SKIP_FRESH_ROOT=1 leaves out step 3 (it downloads
# the packages of a Debian 12 system, about 100 MB, and needs root or user namespaces).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: package-test.sh BUILD_DIR}" && pwd)
app_id=com.talvo.Phone
say() { echo "package: $*"; }

work=$(mktemp -d -t talvo-package.XXXXXX)
trap 'rm -rf "$work"' EXIT

rm -f "$build"/talvo-phone_*.deb
(cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1) || {
    cat "$work/cpack.log" >&2
    exit 1
}
debs=("$build"/talvo-phone_*.deb)
deb=${debs[0]}
say "$(basename "$deb"), $(du -k "$deb" | cut -f1) KiB; $(dpkg-deb -f "$deb" Depends)"

echo "-- validators"
dpkg-deb -x "$deb" "$work/package"
desktop-file-validate "$work/package/usr/share/applications/$app_id.desktop"
appstreamcli validate --no-net "$work/package/usr/share/metainfo/$app_id.metainfo.xml"
lintian_status=0
lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || lintian_status=$?
grep -v '^running with root privileges' "$work/lintian.log" || true
[ "$lintian_status" -eq 0 ] || {
    echo "package: lintian found errors" >&2
    exit 1
}

echo "-- cmake --install against the package's file list"
DESTDIR="$work/staged" cmake --install "$build" --prefix /usr >/dev/null
list() { (cd "$1" && find . -mindepth 1 \( -type f -o -type l \) | sort); }
if ! diff <(list "$work/staged") <(list "$work/package") >"$work/files.diff"; then
    echo "package: cmake --install and the package differ (< install, > package):" >&2
    cat "$work/files.diff" >&2
    exit 1
fi
for path in usr/bin/talvo-phone usr/bin/talvo-operator usr/share/talvo-phone/talvo-deployment.conf \
    usr/share/talvo-phone/sounds/ring-316.g729 usr/share/man/man1/talvo-phone.1.gz \
    usr/share/man/man1/talvo-operator.1.gz usr/share/icons/hicolor/scalable/apps/$app_id.svg \
    usr/share/icons/hicolor/48x48/apps/$app_id.png usr/share/doc/talvo-phone/copyright; do
    [ -e "$work/package/$path" ] || {
        echo "package: /$path is missing" >&2
        exit 1
    }
done
# The staged programs find their installed files (deployment, sounds) from where they are.
"$work/staged/usr/bin/talvo-phone" --version

echo "-- fresh Debian 12: apt install ./$(basename "$deb")"
if [ -n "${TALVO_SKIP_FRESH_ROOT:-}" ]; then
    say "fresh-root check left out (TALVO_SKIP_FRESH_ROOT)"
    exit 0
fi
if [ "$(id -u)" -ne 0 ] && ! unshare --user --map-root-user true 2>/dev/null; then
    say "fresh-root check left out: it needs root or user namespaces"
    exit 0
fi
cp "$deb" "$root/scripts/installed-phone-check.sh" "$work/"
mmdebstrap --quiet --variant=apt --include=man-db \
    --customize-hook="copy-in $work/$(basename "$deb") $work/installed-phone-check.sh /tmp" \
    --customize-hook="chroot \"\$1\" sh -c 'DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends /tmp/$(basename "$deb") >/tmp/apt.log 2>&1 || { cat /tmp/apt.log; exit 1; }'" \
    --customize-hook="chroot \"\$1\" sh /tmp/installed-phone-check.sh" \
    bookworm /dev/null
