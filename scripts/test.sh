#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test: once in a
# normal build, once with AddressSanitizer and UndefinedBehaviorSanitizer,
# the threaded non-window code once more under ThreadSanitizer, then the
# fuzz harnesses for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
supp=$PWD/tests/support

stage() { echo "== $1 ($(date -u +%H:%M:%S))"; }

configure_and_build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j "$jobs"
}

run_tests() {
  local dir=$1; shift
  xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600 "$@"
}

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:suppressions=$supp/asan.supp"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

stage "release build and tests"
configure_and_build build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_tests build/release

stage "AddressSanitizer and UndefinedBehaviorSanitizer build and tests"
configure_and_build build/asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O1 \
  -DBOOKSHELF_SANITIZE=address,undefined -DBOOKSHELF_BENCH=OFF
run_tests build/asan

stage "ThreadSanitizer build and tests of the platform and foundation layers"
configure_and_build build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBOOKSHELF_SANITIZE=thread -DBOOKSHELF_BENCH=OFF
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$supp/tsan.supp" \
  run_tests build/tsan -L "^(platform|foundation)$" -E "^WebBridge"

if [ -x scripts/fuzz.sh ]; then
  stage "fuzz harnesses"
  FUZZ_SECONDS=${FUZZ_SECONDS:-30} bash scripts/fuzz.sh
fi
stage "done"
