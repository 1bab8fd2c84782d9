// SPDX-License-Identifier: GPL-3.0-or-later
// Split and recovery throughput of libsharequorum against libgfshare, which
// works over the same field, with K = 3 and N = 5. Both draw their random
// coefficients from /dev/urandom, so the comparison is of the field work and
// the way randomness is fetched, not of the quality of the randomness.
//
// The randomness is the split's limit: "randomness/ours" splits a 1 MiB
// secret (K = 3 reads 2 MiB of coefficients) and "randomness/dd" only reads
// those 2 MiB from /dev/urandom into one buffer, 64 KiB at a time, as
// `dd if=/dev/urandom of=/dev/null bs=64K` does. Their ratio is the share of
// the device's speed that the split reaches (goal: at least 0.85). Besides
// the read, a split pays for the field work and for its 5 MiB of shares in
// fresh memory (pages faulted in, zero-filled by std::vector, given back when
// freed); "randomness/fresh" does the read and that allocation without the
// field work, so dd against fresh is what fresh result memory alone costs,
// and ours against fresh is what the library adds to it. The page-fault
// counters show whether the allocator kept pages between iterations.
// Run with --benchmark_filter=randomness --benchmark_repetitions=9
// --benchmark_enable_random_interleaving=true for a steady ratio.
#include "bench/ratioreporter.h"
#include "sharequorum/share.h"

extern "C" {
#include <libgfshare.h>
}

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <vector>

using namespace sharequorum;

namespace {

constexpr unsigned K = 3;
constexpr unsigned N = 5;

void fillFromDevice(unsigned char *buffer, unsigned int count)
{
    get_random(slice<byte>(buffer, count));
}

std::vector<byte> makeSecret(std::size_t size)
{
    std::vector<byte> secret(size);
    get_random(secret);
    return secret;
}

void splitOurs(benchmark::State &state)
{
    const std::vector<byte> secret = makeSecret(std::size_t(state.range(0)));
    for (auto _ : state) {
        std::vector<share> shares = secret_share(secret, K, N);
        benchmark::DoNotOptimize(shares.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void splitGfshare(benchmark::State &state)
{
    gfshare_fill_rand = fillFromDevice;
    std::vector<byte> secret = makeSecret(std::size_t(state.range(0)));
    unsigned char numbers[N] = {1, 2, 3, 4, 5};
    std::vector<std::vector<byte>> out(N, std::vector<byte>(secret.size()));
    for (auto _ : state) {
        gfshare_ctx *ctx = gfshare_ctx_init_enc(numbers, N, K, unsigned(secret.size()));
        gfshare_ctx_enc_setsecret(ctx, secret.data());
        for (unsigned i = 0; i < N; ++i)
            gfshare_ctx_enc_getshare(ctx, byte(i), out[i].data());
        gfshare_ctx_free(ctx);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// Recovery from shares 2, 4 and 5: not the first ones, so no shortcut applies.
void recoverOurs(benchmark::State &state)
{
    const std::vector<share> all = secret_share(makeSecret(std::size_t(state.range(0))), K, N);
    const std::vector<share> used{all[1], all[3], all[4]};
    for (auto _ : state) {
        std::vector<byte> secret = decode_secret(used);
        benchmark::DoNotOptimize(secret.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void recoverGfshare(benchmark::State &state)
{
    std::vector<share> all = secret_share(makeSecret(std::size_t(state.range(0))), K, N);
    unsigned char numbers[K] = {all[1].x, all[3].x, all[4].x};
    std::vector<byte> secret(all[0].data.size());
    for (auto _ : state) {
        gfshare_ctx *ctx = gfshare_ctx_init_dec(numbers, K, unsigned(secret.size()));
        gfshare_ctx_dec_giveshare(ctx, 0, all[1].data.data());
        gfshare_ctx_dec_giveshare(ctx, 1, all[3].data.data());
        gfshare_ctx_dec_giveshare(ctx, 2, all[4].data.data());
        gfshare_ctx_dec_extract(ctx, secret.data());
        gfshare_ctx_free(ctx);
        benchmark::DoNotOptimize(secret.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

void randomnessOurs(benchmark::State &state)
{
    const std::vector<byte> secret = makeSecret(std::size_t(state.range(0)));
    const long faults = minorFaults();
    for (auto _ : state) {
        std::vector<share> shares = secret_share(secret, K, N);
        benchmark::DoNotOptimize(shares.data());
    }
    // Fresh pages for the shares cost as much as a fifth of the read; how
    // many a split takes depends on whether the allocator kept them.
    state.counters["page faults"] = benchmark::Counter(double(minorFaults() - faults), benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * (K - 1));
}

void randomnessDd(benchmark::State &state)
{
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        state.SkipWithError("cannot open /dev/urandom");
        return;
    }
    std::vector<byte> block(64 * 1024);
    const std::size_t total = std::size_t(state.range(0)) * (K - 1);
    for (auto _ : state) {
        for (std::size_t left = total; left > 0;) {
            const ssize_t got = ::read(fd, block.data(), std::min(left, block.size()));
            if (got <= 0) {
                state.SkipWithError("cannot read /dev/urandom");
                break;
            }
            left -= std::size_t(got);
        }
        benchmark::DoNotOptimize(block.data());
    }
    ::close(fd);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(total));
}

// The part of a split that no field work can save: its N results of the
// secret's size in fresh memory, the first K - 1 of them read from
// /dev/urandom 64 KiB at a time, as "randomness/dd" reads. Against
// "randomness/dd" this is the cost of the fresh pages alone; against it,
// "randomness/ours" shows what the library adds.
void randomnessFresh(benchmark::State &state)
{
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        state.SkipWithError("cannot open /dev/urandom");
        return;
    }
    const std::size_t size = std::size_t(state.range(0));
    const long faults = minorFaults();
    for (auto _ : state) {
        std::vector<std::vector<byte>> results(N);
        for (std::vector<byte> &result : results)
            result.resize(size);
        for (unsigned k = 0; k + 1 < K; ++k) {
            for (std::size_t done = 0; done < size;) {
                const ssize_t got = ::read(fd, results[k].data() + done, std::min<std::size_t>(size - done, 64 * 1024));
                if (got <= 0) {
                    state.SkipWithError("cannot read /dev/urandom");
                    break;
                }
                done += std::size_t(got);
            }
        }
        benchmark::DoNotOptimize(results.data());
    }
    ::close(fd);
    state.counters["page faults"] = benchmark::Counter(double(minorFaults() - faults), benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size) * (K - 1));
}

} // namespace

BENCHMARK(randomnessOurs)->Name("randomness/ours")->Arg(1 << 20)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(randomnessDd)->Name("randomness/dd")->Arg(1 << 20)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(randomnessFresh)->Name("randomness/fresh")->Arg(1 << 20)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(splitOurs)->Name("split/ours")->Arg(1 << 10)->Arg(1 << 20);
BENCHMARK(splitGfshare)->Name("split/gfshare")->Arg(1 << 10)->Arg(1 << 20);
BENCHMARK(recoverOurs)->Name("recover/ours")->Arg(1 << 10)->Arg(1 << 20);
BENCHMARK(recoverGfshare)->Name("recover/gfshare")->Arg(1 << 10)->Arg(1 << 20);

int main(int argc, char **argv)
{
    return runWithRatios(argc, argv);
}
