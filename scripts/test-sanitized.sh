#!/usr/bin/env bash
# The deeper check: the whole test suite on a build with AddressSanitizer
# and UndefinedBehaviorSanitizer (FH_SANITIZE) in build-san/ (or
# $FH_BUILD_DIR). Any report ends the process it came from, so the test that
# ran it fails. Slow: run it before a release, not on every change.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export FH_BUILD_DIR=${FH_BUILD_DIR:-$root/build-san}
if [ ! -f "$FH_BUILD_DIR/build.ninja" ]; then
  bash "$root/scripts/deps.sh"
  # Warnings are the plain build's gate: GCC's manual advises against
  # -Werror with sanitizers, whose instrumentation brings false warnings.
  cmake -S "$root" -B "$FH_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DFH_SANITIZE=ON -DFH_WERROR=OFF
fi
# intercept_tls_get_addr=0: GCC 12's runtime takes some blocks of a library's
# thread-local storage for an old glibc's layout, and the leak check's tracer
# then reads a wild range and dies at exit with no leak to show.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_stack_use_after_return=1:strict_string_checks=1:intercept_tls_get_addr=0:suppressions=$root/scripts/asan.supp}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp:print_suppressions=0}
# UBSan only prints by default: a report must fail the test.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
# A real window draws through Mesa's software GL driver, which Mesa unloads
# when the display closes, before the leak check at exit: the blocks its
# globals held then look leaked, from no module a suppression could name.
# Preloaded, the driver stays mapped to the end and its blocks are seen held.
# ASan wants its runtime first in the load order; the driver defines none of
# the functions ASan takes over, so that check is off.
driver=/usr/lib/$(gcc -print-multiarch)/dri/swrast_dri.so
if [ -f "$driver" ]; then
  export FH_TEST_PRELOAD=$driver
  export ASAN_OPTIONS=$ASAN_OPTIONS:verify_asan_link_order=0
fi
# The tests' bounds on another process (fhtest::Scaled): a sanitized
# program's crash handling, for one, takes several times as long.
export FH_TEST_TIME_SCALE=${FH_TEST_TIME_SCALE:-4}
exec bash "$root/scripts/test.sh" "$@"
