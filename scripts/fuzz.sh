#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Bounded fuzz run of libsharequorum's share-text parsers under ASan and
# UBSan, then a build and a short smoke run of the benchmarks.
#
#   scripts/fuzz.sh                 # 60 s of fuzzing, benchmarks built and run briefly
#   TSS_FUZZ_SECONDS=600 scripts/fuzz.sh
#   TSS_FUZZ_SKIP_BENCH=1 scripts/fuzz.sh
#
# Needs clang (the fuzzer runtime comes with Debian's libclang-rt-14-dev),
# libbenchmark-dev and libgfshare-dev. Build trees: build-fuzz/ and
# build-bench/ under the checkout (override with TSS_FUZZ_BUILD_DIR and
# TSS_BENCH_BUILD_DIR).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
fuzz_build=${TSS_FUZZ_BUILD_DIR:-$root/build-fuzz}
bench_build=${TSS_BENCH_BUILD_DIR:-$root/build-bench}
seconds=${TSS_FUZZ_SECONDS:-60}
jobs=${TSS_JOBS:-2}

echo "== fuzz: building sharequorum_fuzz (clang, ASan+UBSan)"
CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz_build" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTSS_BUILD_FUZZERS=ON \
    -DTSS_SANITIZE=address,undefined \
    -DTSS_BUILD_GUI=OFF -DTSS_BUILD_AGENT=OFF -DBUILD_TESTING=OFF >/dev/null
cmake --build "$fuzz_build" -j"$jobs" --target sharequorum_fuzz

# New inputs go to a scratch corpus; the checked-in seeds stay untouched.
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
echo "== fuzz: running for ${seconds}s"
ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$fuzz_build/sharequorum/fuzz/sharequorum_fuzz" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
    -artifact_prefix="$fuzz_build/" -print_final_stats=1 \
    "$corpus" "$root/sharequorum/fuzz/corpus"

if [[ -n ${TSS_FUZZ_SKIP_BENCH:-} ]]; then
    exit 0
fi

echo "== bench: building the benchmarks"
cmake -S "$root" -B "$bench_build" \
    -DCMAKE_BUILD_TYPE=Release \
    -DTSS_BUILD_BENCHMARKS=ON -DBUILD_TESTING=OFF >/dev/null
bench_targets=(sharequorum_bench)
# The log-encryption benchmark exists only in builds with the GUI folders.
targets=$(cmake --build "$bench_build" --target help)
if grep -qw 'logencrypt_bench' <<<"$targets"; then
    bench_targets+=(logencrypt_bench)
fi
cmake --build "$bench_build" -j"$jobs" --target "${bench_targets[@]}"

# A smoke run only: timings on a shared CI machine prove nothing, but the
# benchmarks must keep building and running.
echo "== bench: smoke run"
for target in "${bench_targets[@]}"; do
    "$bench_build/bench/$target" --benchmark_min_time=0.01
done
