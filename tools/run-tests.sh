#!/usr/bin/env bash
# Set-up, build and every test: first the Release build (-O3, as a user
# builds it), then a second build with AddressSanitizer and
# UndefinedBehaviorSanitizer (-O0), a third with ThreadSanitizer for the tests
# that use several threads, then the fuzz targets, built with clang and each
# fuzzed for a minute.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh

jobs=$(nproc)
export CTEST_PARALLEL_LEVEL=$jobs
export CTEST_OUTPUT_ON_FAILURE=1
# One shader cache for the tests of all the builds: they draw the same
# shaders with the same Mesa.
export MESA_SHADER_CACHE_DIR=$PWD/build/test-shader-cache

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j "$jobs"
(cd build/release && ctest --output-on-failure -j "$jobs")

# The sanitizer runtime's own tracking of dynamic TLS (Mesa's LLVM and other
# dlopened libraries) guesses a block's bounds from the bytes before it when
# the block starts 16 bytes into a page, and the leak check then crashes on
# the guess. Without that tracking the blocks are plain heap chunks, still
# reached through each thread's DTV.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:intercept_tls_get_addr=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0"
cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRB_SANITIZE=ON -DRB_BUILD_BENCH=OFF
cmake --build build/sanitize -j "$jobs"
(cd build/sanitize && ctest --output-on-failure -j "$jobs")

# Only the tests labelled threads (rb_add_gtest's THREADS); any report fails.
# Each test process notes how many threads of ours it started.
export TSAN_OPTIONS="suppressions=$PWD/tools/tsan.supp:halt_on_error=1:second_deadlock_stack=1"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRB_TSAN=ON -DRB_BUILD_BENCH=OFF
cmake --build build/tsan --target threads_tests -j "$jobs"
export RB_THREAD_LOG=$PWD/build/tsan/threads.log
rm -f "$RB_THREAD_LOG"
(cd build/tsan && ctest -L threads --output-on-failure -j "$jobs")
awk '{ cases++; if ($1 > 0) threaded++ }
     END { printf "%d of %d ThreadSanitizer cases started a thread of ours\n", threaded, cases }' "$RB_THREAD_LOG"
unset RB_THREAD_LOG

# A finding fails the test and leaves its input in build/fuzz/fuzz-findings/.
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRB_BUILD_BENCH=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DRB_FUZZ=ON
cmake --build build/fuzz --target fuzzers -j "$jobs"
(cd build/fuzz && ctest -L fuzz --output-on-failure -j "$jobs")
