#!/usr/bin/env bash
# Builds every fuzz harness (tests/fuzz/*_fuzz.cpp) with clang, libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer in its own build folder
# and runs each for a bounded time (FUZZ_SECONDS, default 60). A harness
# that finds a crash, a leak or undefined behaviour fails the script; the
# input that did it is kept in the build folder's artifacts.
#
# Seeds: tests/fuzz/corpus/<harness>/ when present (copied, never written).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
build=${FUZZ_BUILD_DIR:-build/fuzz}
jobs=${FUZZ_JOBS:-$(( $(nproc) < 4 ? $(nproc) : 4 ))}

shopt -s nullglob
harnesses=(tests/fuzz/*_fuzz.cpp)
if [ ${#harnesses[@]} -eq 0 ]; then
  echo "fuzz: no harnesses"
  exit 0
fi

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBOOKSHELF_FUZZ=ON -DBOOKSHELF_BENCH=OFF \
  -DBOOKSHELF_SANITIZE=address,undefined \
  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link" \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null
# Only the harnesses and the libraries they link are built.
cmake --build "$build" -j "$jobs" --target fuzz_harnesses

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:suppressions=$PWD/tests/support/asan.supp"
export LSAN_OPTIONS="suppressions=$PWD/tests/support/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

failed=()
for src in "${harnesses[@]}"; do
  name=$(basename "$src" .cpp)
  work="$build/fuzz-runs/$name"
  rm -rf "$work/corpus"
  mkdir -p "$work/corpus" "$work/artifacts"
  if [ -d "tests/fuzz/corpus/$name" ]; then
    cp -r "tests/fuzz/corpus/$name/." "$work/corpus/"
  fi
  echo "fuzz: $name for ${seconds}s"
  if ! "$build/tests/fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/corpus" >"$work/log" 2>&1; then
    tail -n 60 "$work/log"
    failed+=("$name")
  else
    grep -E "^(stat::number_of_executed_units|Done)" "$work/log" || true
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: failures in ${failed[*]} (inputs in $build/fuzz-runs/*/artifacts)"
  exit 1
fi
echo "fuzz: all harnesses ran clean"
