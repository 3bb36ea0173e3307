#!/usr/bin/env bash
# Sets up the machine, builds the reader and says what it would start.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBOOKSHELF_TESTS=OFF -DBOOKSHELF_BENCH=OFF
cmake --build build/release -j "$(nproc)"
if [ -x build/release/app/bookshelf ]; then
  exec build/release/app/bookshelf "$@"
fi
echo "run: the libraries are built; the reader program itself is not part of this build yet."
