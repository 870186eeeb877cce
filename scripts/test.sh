#!/usr/bin/env bash
# Installs what is missing, builds every flavour and runs every test:
#   1. the formatting check
#   2. the normal build (warnings as errors) with the whole test suite, then its Debian package,
#      checked and installed into a fresh Debian 12 (scripts/package-test.sh)
#   3. an AddressSanitizer + UndefinedBehaviorSanitizer build with the whole test suite
#   4. a ThreadSanitizer build with the threaded tests
#   5. every libFuzzer target for a short run over its seed corpus
# The tests run against a private sound server with a null sink (scripts/sound-server.sh), so
# the sound device tests play and capture for real; TALVO_NO_SOUND_SERVER=1 runs them as on a
# machine without one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${TALVO_TEST_OUT:-$root/build-test}
fuzz_seconds=${TALVO_FUZZ_SECONDS:-20}
export CTEST_OUTPUT_ON_FAILURE=1
# Reports from inside the sound libraries the phone loads (see the files for each entry).
sanitizers=$root/tests/sanitizers

"$root/scripts/install-deps.sh"

source "$root/scripts/sound-server.sh"
trap stop_sound_server EXIT
trap 'exit 130' INT TERM
if [ -n "${TALVO_NO_SOUND_SERVER:-}" ]; then
    echo "sound server: none (TALVO_NO_SOUND_SERVER); the sound device tests will skip"
    export PULSE_SERVER=unix:/nonexistent/talvo-no-sound-server
else
    start_sound_server || true
fi

echo "== format check"
"$root/scripts/format.sh" --check

echo "== build and test"
"$root/scripts/build.sh" "$out/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVO_WERROR=ON
ctest --test-dir "$out/release" -j2 --timeout 300

echo "== package and install"
"$root/scripts/package-test.sh" "$out/release"

echo "== address and undefined-behaviour sanitizers"
"$root/scripts/build.sh" "$out/asan" -DCMAKE_BUILD_TYPE=Debug -DTALVO_WERROR=ON \
    -DTALVO_SANITIZE=ON -DTALVO_BUILD_BENCH=OFF
# Allocation stacks are taken the slow way so that they reach through system libraries built
# without frame pointers to the frames the leak suppressions name.
ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0 \
    LSAN_OPTIONS=suppressions=$sanitizers/lsan.supp UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$out/asan" -j2 --timeout 600

echo "== thread sanitizer (threaded tests)"
"$root/scripts/build.sh" "$out/tsan" -DCMAKE_BUILD_TYPE=Debug -DTALVO_WERROR=ON \
    -DTALVO_TSAN=ON -DTALVO_BUILD_BENCH=OFF
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$sanitizers/tsan.supp" \
    ctest --test-dir "$out/tsan" -j2 --timeout 600 -L 'engine|sim|e2e|records|media'

echo "== fuzz targets (${fuzz_seconds}s each)"
CC=clang CXX=clang++ "$root/scripts/build.sh" "$out/fuzz" -DCMAKE_BUILD_TYPE=Debug \
    -DTALVO_FUZZ=ON -DTALVO_BUILD_TESTS=OFF -DTALVO_BUILD_BENCH=OFF
for target in "$out"/fuzz/fuzz/*_fuzz; do
    name=$(basename "$target" _fuzz)
    corpus=$(mktemp -d)
    [ -d "$root/fuzz/corpus/$name" ] && cp -r "$root/fuzz/corpus/$name/." "$corpus/"
    echo "-- $name"
    "$target" -max_total_time="$fuzz_seconds" -print_final_stats=0 "$corpus" 2>&1 | tail -n 2
    rm -rf "$corpus"
done

echo "== all tests passed"
