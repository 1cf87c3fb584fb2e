// Sequential reading of a page-cached 256 MiB file through the file cacher and the cursor, against
// read(2) with 64 KiB buffers on the same file in the same run: large reads (ReadLarge in 1 MiB
// pieces, whole blocks straight from the file) and small ones (16-byte Reads, one block read per
// 7 KiB block). One iteration reads the whole file both ways; the "ratio" counter is our time
// over the reference's: below 1 means faster.
#include <benchmark/benchmark.h>
#include "bench/BenchRatioReporter.h"
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/Transfer/CachedReader.h"
#include "Runtime/Transfer/FileCacher.h"

namespace
{
typedef std::chrono::steady_clock Clock;
const uint64_t kFileSize = 256ull << 20;
const uint64_t kCacheSize = 7168;

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The file, written once and read once so that the page cache holds it, with the engine's file
// system and read manager over it.
struct Setup
{
    Setup()
    {
        char pattern[] = "/tmp/tovan-bench-XXXXXX";
        root = mkdtemp(pattern);
        file = root + "/level0";
        std::vector<char> chunk(1 << 20);
        for (size_t i = 0; i < chunk.size(); ++i)
            chunk[i] = char(i * 31);
        FILE* f = fopen(file.c_str(), "wb");
        for (uint64_t written = 0; written < kFileSize; written += chunk.size())
            fwrite(chunk.data(), 1, chunk.size(), f);
        fclose(f);
        SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
        CreateFileSystem();
        CreateAsyncReadManager();
        ReadWithSystemCalls();
    }
    ~Setup()
    {
        DestroyAsyncReadManager();
        DestroyFileSystem();
        std::error_code error;
        std::filesystem::remove_all(root, error);
    }
    uint64_t ReadWithSystemCalls() const
    {
        static char buffer[64 << 10];
        int fd = open(file.c_str(), O_RDONLY);
        uint64_t total = 0;
        for (ssize_t got; (got = read(fd, buffer, sizeof(buffer))) > 0;)
            total += uint64_t(got) + uint64_t(uint8_t(buffer[0]));
        close(fd);
        return total;
    }
    std::string root;
    std::string file;
};

Setup& GetSetup()
{
    static Setup setup;
    return setup;
}

uint64_t ReadLargePieces(FileCacher& cacher)
{
    static std::vector<uint8_t> piece(1 << 20);
    CachedReader reader;
    reader.InitRead(cacher, 0, kFileSize);
    uint64_t sum = 0;
    for (uint64_t at = 0; at < kFileSize; at += piece.size())
    {
        reader.ReadLarge(piece.data(), piece.size());
        sum += piece[0];
    }
    return sum + reader.End();
}

uint64_t ReadSmallValues(FileCacher& cacher)
{
    CachedReader reader;
    reader.InitRead(cacher, 0, kFileSize);
    uint64_t sum = 0;
    uint8_t value[16];
    for (uint64_t at = 0; at < kFileSize; at += sizeof(value))
    {
        reader.Read(value, sizeof(value));
        sum += value[0];
    }
    return sum + reader.End();
}

template<uint64_t (*Read)(FileCacher&)>
void BM_FileCacher(benchmark::State& state)
{
    Setup& setup = GetSetup();
    bool readAhead = state.range(0) != 0;
    double ours = 0;
    double reference = 0;
    uint64_t blockReads = 0;
    for (auto _ : state)
    {
        Clock::time_point start = Clock::now();
        {
            FileCacher cacher(kMemFile, setup.file.c_str(), kCacheSize, readAhead);
            benchmark::DoNotOptimize(Read(cacher));
            blockReads = cacher.GetReadCounts().synchronous + cacher.GetReadCounts().queued;
        }
        ours += Seconds(start);
        start = Clock::now();
        benchmark::DoNotOptimize(setup.ReadWithSystemCalls());
        reference += Seconds(start);
    }
    state.counters["ratio"] = ours / reference;
    state.counters["blockReads"] = double(blockReads);
    state.SetBytesProcessed(int64_t(state.iterations() * kFileSize));
}
BENCHMARK_TEMPLATE(BM_FileCacher, ReadLargePieces)->ArgName("readAhead")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_FileCacher, ReadSmallValues)->ArgName("readAhead")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.EachCounterTimeRatio("BM_", "ratio", "read(2) with 64 KiB buffers", TimeGoal::None("for information"));
    benchmark::Shutdown();
    return 0;
}
