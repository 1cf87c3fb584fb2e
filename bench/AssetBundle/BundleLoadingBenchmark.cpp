// Bundle loading against the work it cannot avoid, in the same run:
// - the threaded LZMA to LZ4 conversion of a 32 MiB bundle fed in 16 KiB pieces, against the lower
//   bound of liblzma decoding the stream plus LZ4_compress_default on the 128 KiB chunks (goal: at
//   most 1.3 times);
// - the stream buffer moving 64 MiB from one thread to another, against memcpy and a pipe(2);
// - opening and checking 1,000 small stored bundles in place, against pread of the same bytes.
#include <benchmark/benchmark.h>
#include "bench/BenchRatioReporter.h"
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <lz4.h>
#include <lzma.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>
#include "Modules/AssetBundle/Loading/ArchiveStorageConverter.h"
#include "Modules/AssetBundle/Loading/AssetBundleCreateRequests.h"
#include "Runtime/Core/Compression/Compression.h"
#include "Runtime/Files/Archive/ArchiveFormat.h"
#include "Runtime/Files/Archive/ArchiveStorageWriter.h"
#include "Runtime/Files/Archive/Tests/ArchiveTestSupport.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/Jobs/ThreadedStreamBuffer.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// 32 MiB is exactly 256 chunks of 128 KiB. LowerBound compresses full chunks only, so the size has
// to stay a multiple of kChunk.
const size_t kBundleSize = 32u << 20;
const size_t kFeedPiece = 16384;
const size_t kChunk = 131072;
const size_t kStreamBytes = 64u << 20;
const size_t kStreamPiece = 65536;
const int kSmallBundles = 1000;

// A fixed seed makes the bytes the same in each run. The top four bits of the state pick one of
// the 16 words, and a low byte under 40 adds a letter, which breaks up the repetition.
std::string CompressibleBytes(size_t size)
{
    static const char* const kWords[] = {"mesh ", "texture ", "shader ", "transform ", "camera ", "light ", "material ", "clip ",
                                         "0.25 ", "1.0 ", "-3.75 ", "{ ", "} ", "m_Name ", "m_Enabled ", "42 "};
    std::string out;
    // The longest word has 10 characters, and a letter may follow. The last round starts below the
    // wanted size and so ends at most 10 bytes over it; the spare 16 avoid a reallocation before
    // the cut.
    out.reserve(size + 16);
    uint32_t state = 7;
    while (out.size() < size)
    {
        state = state * 1664525u + 1013904223u;
        out += kWords[state >> 28];
        if ((state & 0xFF) < 40)
            out += char('a' + (state >> 8) % 26);
    }
    out.resize(size);
    return out;
}

// The result is five bytes of LZMA properties followed by the raw stream, with no length field.
// LowerBound reads it back in the same layout.
std::string EncodeLZMA(const std::string& plain)
{
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 1);
    // liblzma finds the end of the filter chain by the entry with the unknown id.
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    std::string out(5, '\0');
    lzma_properties_encode(&filters[0], reinterpret_cast<uint8_t*>(&out[0]));
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&stream, filters) != LZMA_OK)
        abort();
    // The buffer takes one and a half times the input plus 4096 bytes, so one call with
    // LZMA_FINISH can write everything. Anything but the end of the stream, a full buffer
    // included, aborts.
    std::string coded(plain.size() + plain.size() / 2 + 4096, '\0');
    stream.next_in = reinterpret_cast<const uint8_t*>(plain.data());
    stream.avail_in = plain.size();
    stream.next_out = reinterpret_cast<uint8_t*>(&coded[0]);
    stream.avail_out = coded.size();
    if (lzma_code(&stream, LZMA_FINISH) != LZMA_STREAM_END)
        abort();
    coded.resize(stream.total_out);
    lzma_end(&stream);
    return out + coded;
}

struct Fixture
{
    std::string folder;
    std::string content;
    std::string lzmaStream;
    std::string archive;
    std::vector<std::string> smallPaths;

    Fixture()
    {
        char pattern[] = "/tmp/tovan-bundle-bench-XXXXXX";
        folder = mkdtemp(pattern);
        SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
        CreateFileSystem();
        content = CompressibleBytes(kBundleSize);
        lzmaStream = EncodeLZMA(content);
        // One block holds the whole stream and one node spans the whole content from offset 0. The
        // 32-bit casts lose nothing at 32 MiB.
        archive = archivetests::LayArchive({{uint32_t(content.size()), uint32_t(lzmaStream.size()), uint16_t(1 | 0x40)}},
                                           {{0, content.size(), 4, "CAB-bench"}}, lzmaStream);
        // All the small bundles carry the same 4096 bytes and differ only in their file names.
        const std::string small = CompressibleBytes(4096);
        for (int i = 0; i < kSmallBundles; ++i)
        {
            const std::string path = folder + "/small" + std::to_string(i);
            ArchiveStorageWriter writer;
            if (!writer.Open(core::string(path.c_str()), true) || !writer.BeginBlock(kCompressionNone, 1, 1u << 20) ||
                !writer.AddNodeWithData(core::string("CAB-small"), 4, small.data(), small.size()) || !writer.Finish(nullptr))
                abort();
            smallPaths.push_back(path);
        }
    }
};

// Encoding 32 MiB and writing 1,000 files happens once, at the first call, which the benchmarks
// make before their loops.
Fixture& Files()
{
    static Fixture fixture;
    return fixture;
}

// Supplies the converter with its output. The file is opened from the callback, with LZ4 and the
// same 128 KiB chunk that LowerBound compresses, so both sides pack pieces of equal size.
class LZ4Output final : public ArchiveConverterListener
{
public:
    explicit LZ4Output(std::string path) : m_Path(std::move(path)) {}
    bool PrepareOutput(ArchiveStorageConverter& converter, ArchiveStorageReader&) override
    {
        return converter.OpenOutput(core::string(m_Path.c_str()), kCompressionLZ4, kChunk);
    }
    bool ValidateDirectory(ArchiveStorageConverter&, ArchiveStorageReader&) override { return true; }

private:
    std::string m_Path;
};

// Does the bare codec work on one thread: decode a chunk, compress it, and overwrite both buffers
// in the next round. Nothing is written to disk.
void LowerBound(const Fixture& files, std::vector<char>& plain, std::vector<char>& packed)
{
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_properties_decode(&filters[0], nullptr, reinterpret_cast<const uint8_t*>(files.lzmaStream.data()), 5) != LZMA_OK ||
        lzma_raw_decoder(&stream, filters) != LZMA_OK)
        abort();
    // With no allocator given, lzma_properties_decode takes the options from malloc, so they are
    // released with free. The decoder needs them only while it is being set up.
    free(filters[0].options);
    stream.next_in = reinterpret_cast<const uint8_t*>(files.lzmaStream.data()) + 5;
    stream.avail_in = files.lzmaStream.size() - 5;
    // Input is available from the start, so each call runs until the 128 KiB of output are full.
    // 256 rounds bring total_out to kBundleSize.
    while (stream.total_out < kBundleSize)
    {
        stream.next_out = reinterpret_cast<uint8_t*>(plain.data());
        stream.avail_out = kChunk;
        if (lzma_code(&stream, LZMA_RUN) != LZMA_OK)
            break;
        benchmark::DoNotOptimize(LZ4_compress_default(plain.data(), packed.data(), int(kChunk), int(packed.size())));
    }
    lzma_end(&stream);
}

void BM_ThreadedLzmaToLz4Conversion(benchmark::State& state)
{
    Fixture& files = Files();
    LZ4Output output(files.folder + "/converted");
    std::vector<char> plain(kChunk);
    // LZ4_compressBound gives the worst case for a chunk, so the compression cannot fail for want
    // of space.
    std::vector<char> packed(static_cast<size_t>(LZ4_compressBound(int(kChunk))));
    BenchTakingTurns turns;
    for (auto _ : state)
        turns.Run(
            [&] {
                // A new converter is built within each measured run, so starting and ending it
                // counts towards our side. Each run converts to the same output path.
                ArchiveStorageConverter converter(&output, true);
                // The step is fixed, and the min cuts the last piece down to what is left of the
                // archive. A result other than 0 aborts, so a failed conversion never yields a
                // time.
                for (size_t at = 0; at < files.archive.size(); at += kFeedPiece)
                    if (converter.AddData(files.archive.data() + at, std::min(kFeedPiece, files.archive.size() - at)) != 0)
                        abort();
                uint32_t crc = 0;
                if (!converter.Finish(&crc))
                    abort();
            },
            [&] { LowerBound(files, plain, packed); });
    state.counters["ratio"] = turns.Ours() / turns.Reference();
}
BENCHMARK(BM_ThreadedLzmaToLz4Conversion)->Unit(benchmark::kMillisecond);

void BM_StreamBufferBetweenTwoThreads(benchmark::State& state)
{
    const std::string bytes = CompressibleBytes(kStreamPiece);
    std::vector<char> sink(kStreamPiece);
    std::vector<char> target(kStreamBytes);
    BenchTakingTurns viaMemcpy;
    BenchTakingTurns viaPipe;
    for (auto _ : state)
    {
        // Kept as one lambda because it runs twice per iteration, once paired with memcpy and once
        // with the pipe.
        auto ours = [&] {
            ThreadedStreamBuffer buffer(kMemFile);
            // The buffer is held to a limit instead of being allowed to take in all 64 MiB, so the
            // producer and the consumer have to work side by side.
            buffer.SetUnlimited(false);
            buffer.RaiseBlockLimit(16);
            std::thread producer([&] {
                for (size_t at = 0; at < kStreamBytes; at += kStreamPiece)
                    buffer.Write(kStreamPiece, bytes.data());
                // Follows the last write, so that the consumer gets the remaining bytes. Its loop
                // ends at the first read that returns 0.
                buffer.Flush();
            });
            uint64_t position = 0;
            // The position counts from the start of the stream and advances by what was really
            // read, which may be less than a piece. Consumed bytes are released at once to make
            // room for the producer.
            while (uint64_t n = buffer.Read(position, kStreamPiece, sink.data()))
            {
                position += n;
                buffer.ReleaseUpTo(position);
            }
            // The producer uses the buffer by reference, so it has to end before the buffer goes
            // out of scope.
            producer.join();
        };
        viaMemcpy.Run(ours, [&] {
            for (size_t at = 0; at < kStreamBytes; at += kStreamPiece)
                std::memcpy(target.data() + at, bytes.data(), kStreamPiece);
            // Makes the compiler treat the target as observed, so it cannot drop the copies.
            benchmark::ClobberMemory();
        });
        viaPipe.Run(ours, [&] {
            int fds[2];
            if (pipe(fds) != 0)
                abort();
            std::thread writer([&] {
                for (size_t at = 0; at < kStreamBytes; at += kStreamPiece)
                    for (size_t done = 0; done < kStreamPiece;)
                    {
                        // A pipe may take fewer bytes than offered, so the inner loop goes on from
                        // where the last write stopped until the 64 KiB are through.
                        const ssize_t n = write(fds[1], bytes.data() + done, kStreamPiece - done);
                        if (n <= 0)
                            abort();
                        done += size_t(n);
                    }
                // Closing the write end is what lets the reader see the end of the data. Without
                // it the read below would block for ever and the join would never be reached.
                close(fds[1]);
            });
            while (read(fds[0], sink.data(), kStreamPiece) > 0)
            {
            }
            writer.join();
            close(fds[0]);
        });
    }
    const double megabytes = double(kStreamBytes) / (1024.0 * 1024.0);
    // The division takes the measured value as the seconds of one 64 MiB run: 0.02 s gives 3200
    // MB/s.
    state.counters["MB_per_s"] = megabytes / viaMemcpy.Ours();
    state.counters["memcpy_MB_per_s"] = megabytes / viaMemcpy.Reference();
    state.counters["pipe_MB_per_s"] = megabytes / viaPipe.Reference();
    // Reference over ours, the other way round from the "ratio" counters: 0.01 s against 0.04 s
    // gives 0.25, a quarter of the reference's bandwidth.
    state.counters["fraction_memcpy"] = viaMemcpy.Reference() / viaMemcpy.Ours();
    state.counters["fraction_pipe"] = viaPipe.Reference() / viaPipe.Ours();
}
BENCHMARK(BM_StreamBufferBetweenTwoThreads)->Unit(benchmark::kMillisecond);

void BM_SmallBundlesOpenedInPlace(benchmark::State& state)
{
    Fixture& files = Files();
    // Larger than any of the small files, which hold 4096 bytes of content and their headers, so a
    // single pread fetches a whole file.
    std::vector<char> bytes(64 * 1024);
    BenchTakingTurns turns;
    for (auto _ : state)
        turns.Run(
            [&] {
                for (const std::string& path : files.smallPaths)
                {
                    AssetBundleLoadFromFileOperation* operation = TOVAN_NEW(AssetBundleLoadFromFileOperation, kMemTempAlloc)(kMemTempAlloc);
                    operation->SetPath(core::string(path.c_str()));
                    operation->m_ExpectedCRC = 1;  // a CRC check reads every byte, as a load's would
                    benchmark::DoNotOptimize(operation->OpenInPlace());
                    operation->Release();
                    operation->Release();
                }
            },
            [&] {
                for (const std::string& path : files.smallPaths)
                {
                    // The reference pays for opening and closing each file as well, so the ratio
                    // shows what the bundle adds on top of that.
                    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
                    benchmark::DoNotOptimize(pread(fd, bytes.data(), bytes.size(), 0));
                    close(fd);
                }
            });
    state.counters["loads_per_s"] = double(kSmallBundles) / turns.Ours();
    state.counters["ratio"] = turns.Ours() / turns.Reference();
}
BENCHMARK(BM_SmallBundlesOpenedInPlace)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Only the conversion is held to a goal; the other three lines are reported for information.
    // The counter names have to match those set in the benchmarks.
    reporter.CounterTimeRatio("BM_ThreadedLzmaToLz4Conversion", "ratio", "liblzma decoding plus LZ4_compress_default of the same data", TimeGoal::AtMost(1.3));
    reporter.CounterBandwidth("BM_StreamBufferBetweenTwoThreads", "fraction_memcpy", "memcpy of the same bytes", FractionGoal::None("reported, no goal"));
    reporter.CounterBandwidth("BM_StreamBufferBetweenTwoThreads", "fraction_pipe", "a pipe(2) between two threads", FractionGoal::None("reported, no goal"));
    reporter.CounterTimeRatio("BM_SmallBundlesOpenedInPlace", "ratio", "pread of the same files", TimeGoal::None("reported, no goal"));
    benchmark::Shutdown();
    return 0;
}
