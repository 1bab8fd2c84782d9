#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Bounded fuzz run under ASan and UBSan of the parsers that take outside
# data: libsharequorum's share texts, the support-data store's device tree and
# agents list, the API client's reply handler (every route) and the chat
# socket's frames; then a build and a short smoke run of the benchmarks.
# The time is shared among the fuzzers.
#
#   scripts/fuzz.sh                 # 60 s of fuzzing in all, benchmarks built and run briefly
#   TSS_FUZZ_SECONDS=600 scripts/fuzz.sh
#   TSS_FUZZ_SKIP_BENCH=1 scripts/fuzz.sh
#
# Needs clang (the fuzzer runtime comes with Debian's libclang-rt-14-dev),
# libbenchmark-dev, libgfshare-dev and the Qt development packages of the GUI. Build trees: build-fuzz/ and
# build-bench/ under the checkout (override with TSS_FUZZ_BUILD_DIR and
# TSS_BENCH_BUILD_DIR).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
fuzz_build=${TSS_FUZZ_BUILD_DIR:-$root/build-fuzz}
bench_build=${TSS_BENCH_BUILD_DIR:-$root/build-bench}
seconds=${TSS_FUZZ_SECONDS:-60}
jobs=${TSS_JOBS:-2}

# name, folder below the build tree, seed corpus below the checkout, max_len
fuzzers=(
    "sharequorum_fuzz sharequorum/fuzz sharequorum/fuzz/corpus 4096"
    "devicetree_fuzz supportdata/fuzz supportdata/fuzz/corpus 16384"
    "reply_fuzz server/fuzz server/fuzz/corpus-reply 16384"
    "chatframe_fuzz server/fuzz server/fuzz/corpus-chatframe 4096"
    "chatprotocol_fuzz chat/fuzz chat/fuzz/corpus 4096"
)
targets=()
for entry in "${fuzzers[@]}"; do
    read -r name _ <<<"$entry"
    targets+=("$name")
done

echo "== fuzz: building ${targets[*]} (clang, ASan+UBSan)"
CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz_build" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTSS_BUILD_FUZZERS=ON \
    -DTSS_SANITIZE=address,undefined \
    -DTSS_BUILD_AGENT=OFF -DBUILD_TESTING=OFF >/dev/null
cmake --build "$fuzz_build" -j"$jobs" --target "${targets[@]}"

# Each fuzzer gets its share of the time, at least a few seconds.
each=$((seconds / ${#fuzzers[@]}))
((each >= 5)) || each=5
# New inputs go to a scratch corpus; the checked-in seeds stay untouched.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# Leaks are looked for in a second pass over the corpus: telling Qt's own
# leaks from ours needs full stacks (fast_unwind_on_malloc=0), which would
# slow the fuzzing itself twenty-fold.
export QT_QPA_PLATFORM=offscreen
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# Leak suppressions name functions: the stacks must be symbolised.
ASAN_SYMBOLIZER_PATH=$(command -v llvm-symbolizer || command -v llvm-symbolizer-14 || true)
export ASAN_SYMBOLIZER_PATH
export LSAN_OPTIONS=suppressions=$root/scripts/fuzz-lsan.supp:print_suppressions=0
for entry in "${fuzzers[@]}"; do
    read -r name folder seeds max_len <<<"$entry"
    echo "== fuzz: $name for ${each}s"
    mkdir -p "$scratch/$name"
    ASAN_OPTIONS=abort_on_error=1:detect_leaks=0 \
        "$fuzz_build/$folder/$name" \
        -max_total_time="$each" -timeout=10 -rss_limit_mb=2048 -max_len="$max_len" -detect_leaks=0 \
        -artifact_prefix="$fuzz_build/$name-" -print_final_stats=1 \
        "$scratch/$name" "$root/$seeds"
    echo "== fuzz: $name, leak check over its corpus"
    ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:fast_unwind_on_malloc=0 \
        "$fuzz_build/$folder/$name" \
        -runs=0 -timeout=30 -rss_limit_mb=2048 -max_len="$max_len" \
        -artifact_prefix="$fuzz_build/$name-" \
        "$scratch/$name" "$root/$seeds"
done

if [[ -n ${TSS_FUZZ_SKIP_BENCH:-} ]]; then
    exit 0
fi

echo "== bench: building the benchmarks"
cmake -S "$root" -B "$bench_build" \
    -DCMAKE_BUILD_TYPE=Release \
    -DTSS_BUILD_BENCHMARKS=ON -DBUILD_TESTING=OFF >/dev/null
bench_targets=(sharequorum_bench)
# The log-encryption and chat-page benchmarks exist only in builds with the
# GUI folders.
targets=$(cmake --build "$bench_build" --target help)
if grep -qw 'logencrypt_bench' <<<"$targets"; then
    bench_targets+=(logencrypt_bench)
fi
if grep -qw 'archive_bench' <<<"$targets"; then
    bench_targets+=(archive_bench)
fi
page_bench=
if grep -qw 'chathistory_bench' <<<"$targets"; then
    page_bench=chathistory_bench
fi
cmake --build "$bench_build" -j"$jobs" --target "${bench_targets[@]}" $page_bench

# A smoke run only: timings on a shared CI machine prove nothing, but the
# benchmarks must keep building and running.
echo "== bench: smoke run"
for target in "${bench_targets[@]}"; do
    args=(--benchmark_min_time=0.01)
    # The history's index: 5 000 messages in place of 100 000.
    [[ $target == archive_bench ]] && args+=(--records 5000)
    "$bench_build/bench/$target" "${args[@]}"
done
# The history through the chat page, in the web engine under the sandbox's
# display, at three sizes; a click is cut off after 20 s.
if [[ -n $page_bench ]]; then
    TSS_BENCH_CLICK_S=20 "$root/testing/sandbox/tss-sandbox" --display --keep "$bench_build" -- \
        "$bench_build/bench/$page_bench" 33 333 3333
fi
