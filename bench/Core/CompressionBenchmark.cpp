// Decoding 64 KiB blocks through the engine's codec objects against calling liblz4 and
// liblzma directly, in the same run. The "ratio" counter is our time over the direct call's:
// the goal is at most 1.05.
#include "Runtime/Core/Compression/Compression.h"
#include "Runtime/Memory/MemoryMacros.h"
#include <benchmark/benchmark.h>
#include <lz4.h>
#include <lzma.h>
#include <chrono>
#include <cstdlib>
#include <vector>

namespace
{
typedef std::vector<uint8_t> Bytes;
const size_t kBlockSize = 64 * 1024;

// Text-like data: words from a small vocabulary with some noise, as game data often is.
Bytes MakeBlock()
{
    static const char* const kWords[] = {"mesh ", "texture ", "position ", "0.125 ", "material ", "\n", "shader ", "1024 "};
    Bytes block;
    // The fixed seed gives the same block in every run. Bits 24 to 26 of each step pick the word,
    // and when the low four bits are all zero, once in 16 steps, bits 8 to 15 are added as a noise
    // byte.
    uint32_t seed = 12345;
    while (block.size() < kBlockSize)
    {
        seed = seed * 1664525u + 1013904223u;
        const char* word = kWords[(seed >> 24) & 7];
        // The size is tested for each character, so the last word is cut where the block is full
        // and the result is exactly kBlockSize bytes.
        while (*word && block.size() < kBlockSize)
            block.push_back(static_cast<uint8_t>(*word++));
        if ((seed & 0xF) == 0 && block.size() < kBlockSize)
            block.push_back(static_cast<uint8_t>(seed >> 8));
    }
    return block;
}

Bytes CompressLZ4(const Bytes& block)
{
    // The buffer starts at LZ4's worst-case length for this input, so compression cannot run out
    // of room; resize then cuts it to the length written.
    Bytes out(LZ4_compressBound(int(block.size())));
    out.resize(LZ4_compress_default(reinterpret_cast<const char*>(block.data()), reinterpret_cast<char*>(out.data()), int(block.size()), int(out.size())));
    return out;
}

// Returns 5 bytes of encoded LZMA properties followed by the raw stream, the layout
// DecodeLZMADirect takes apart. No uncompressed size is stored, so a decoder has to be told it.
Bytes CompressLZMA(const Bytes& block)
{
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    // Room for 5 + 65536 + 32768 + 1024 = 99333 bytes, so that the single lzma_code call below can
    // finish; stopping for lack of output would abort.
    Bytes out(5 + block.size() + block.size() / 2 + 1024);
    lzma_properties_encode(&filters[0], out.data());
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&stream, filters) != LZMA_OK)
        abort();
    stream.next_in = block.data();
    stream.avail_in = block.size();
    stream.next_out = out.data() + 5;
    stream.avail_out = out.size() - 5;
    if (lzma_code(&stream, LZMA_FINISH) != LZMA_STREAM_END)
        abort();
    out.resize(5 + stream.total_out);
    lzma_end(&stream);
    return out;
}

// The work the codec layer wraps, written directly against liblzma.
bool DecodeLZMADirect(const Bytes& source, uint8_t* destination, size_t size)
{
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    // With a null allocator liblzma takes the options from malloc, which is why free releases them
    // below. They are needed only while the decoder is set up, so they go before its result is
    // tested.
    if (lzma_properties_decode(&filters[0], nullptr, source.data(), 5) != LZMA_OK)
        return false;
    lzma_stream stream = LZMA_STREAM_INIT;
    lzma_ret result = lzma_raw_decoder(&stream, filters);
    free(filters[0].options);
    if (result != LZMA_OK)
        return false;
    stream.next_in = source.data() + 5;
    stream.avail_in = source.size() - 5;
    stream.next_out = destination;
    stream.avail_out = size;
    result = lzma_code(&stream, LZMA_RUN);
    // The output can fill up before the decoder has seen the end of the stream, which gives
    // LZMA_OK, so both results are accepted and the produced length decides.
    bool ok = (result == LZMA_OK || result == LZMA_STREAM_END) && stream.total_out == size;
    lzma_end(&stream);
    return ok;
}

// Each iteration times a batch of calls on one side and then the same number on the other, so both
// run under similar conditions. The callables return false on failure. The ratio divides the
// summed times and needs no call count.
template<class Ours, class Reference>
void Compare(benchmark::State& state, Ours ours, Reference reference, int rounds)
{
    double ourTime = 0, referenceTime = 0;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < rounds; ++i)
            if (!ours())
                state.SkipWithError("codec layer failed");
        auto middle = std::chrono::steady_clock::now();
        for (int i = 0; i < rounds; ++i)
            if (!reference())
                state.SkipWithError("direct call failed");
        auto end = std::chrono::steady_clock::now();
        ourTime += std::chrono::duration<double>(middle - start).count();
        referenceTime += std::chrono::duration<double>(end - middle).count();
    }
    const double calls = double(rounds) * double(state.iterations());
    state.counters["ours_us"] = ourTime * 1e6 / calls;
    state.counters["direct_us"] = referenceTime * 1e6 / calls;
    state.counters["ratio"] = ourTime / referenceTime;
    // Doubled because each round decodes the block once on each side.
    state.SetBytesProcessed(int64_t(2 * calls * kBlockSize));
}

void BM_LZ4Decode64K(benchmark::State& state)
{
    const Bytes block = MakeBlock();
    const Bytes compressed = CompressLZ4(block);
    Bytes out(kBlockSize);
    Decompressor* codec = CreateDecompressor(kCompressionLZ4, kMemDefault);
    auto ours = [&] {
        // Both sizes are passed by address, so they are set anew for every call.
        size_t sourceSize = compressed.size(), destinationSize = kBlockSize;
        return codec->Decompress(compressed.data(), &sourceSize, out.data(), &destinationSize);
    };
    auto direct = [&] {
        return LZ4_decompress_safe(reinterpret_cast<const char*>(compressed.data()), reinterpret_cast<char*>(out.data()), int(compressed.size()), int(kBlockSize)) == int(kBlockSize);
    };
    Compare(state, ours, direct, 200);
    TOVAN_DELETE(codec, kMemDefault);
}

void BM_LZMADecode64K(benchmark::State& state)
{
    const Bytes block = MakeBlock();
    const Bytes compressed = CompressLZMA(block);
    Bytes out(kBlockSize);
    Decompressor* codec = CreateDecompressor(kCompressionLZMA, kMemDefault);
    auto ours = [&] {
        size_t sourceSize = compressed.size(), destinationSize = kBlockSize;
        return codec->Decompress(compressed.data(), &sourceSize, out.data(), &destinationSize);
    };
    // The reference sets up and ends a decoder for every block, so that cost is part of the time
    // ours is compared with.
    auto direct = [&] { return DecodeLZMADirect(compressed, out.data(), kBlockSize); };
    Compare(state, ours, direct, 10);
    TOVAN_DELETE(codec, kMemDefault);
}
} // namespace

BENCHMARK(BM_LZ4Decode64K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LZMADecode64K)->Unit(benchmark::kMillisecond);
