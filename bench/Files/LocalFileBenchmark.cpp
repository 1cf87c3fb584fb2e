// The local file path against the plain system calls, in the same run: opening a file through
// the engine (resolve to a handler, bind with letter-case matching, open a stream) against
// open(), and 1 MiB asynchronous reads against pread from the page cache. The "ratio" counter is
// our time over the reference's: below 1 means faster.
#include <benchmark/benchmark.h>
#include "bench/BenchRatioReporter.h"
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"

namespace
{
typedef std::chrono::steady_clock Clock;

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A temporary tree with a file at the given depth, and the file system over it.
struct Setup
{
    explicit Setup(int depth, size_t fileSize)
    {
        char pattern[] = "/tmp/tovan-bench-XXXXXX";
        root = mkdtemp(pattern);
        file = root;
        for (int i = 0; i < depth; ++i)
        {
            file += "/Level" + std::to_string(i);
            mkdir(file.c_str(), 0755);
        }
        file += "/Data.bin";
        std::vector<char> bytes(fileSize, 'x');
        FILE* f = fopen(file.c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
        CreateFileSystem();
        FileSystem::SetCurrentDirectory(core::string(root.c_str()));
    }
    ~Setup()
    {
        DestroyFileSystem();
        std::error_code error;
        std::filesystem::remove_all(root, error);
    }
    std::string root;
    std::string file;
};

void BM_OpenFile(benchmark::State& state)
{
    Setup setup(int(state.range(0)), 16);
    double ours = 0;
    double reference = 0;
    for (auto _ : state)
    {
        Clock::time_point start = Clock::now();
        {
            File file;
            benchmark::DoNotOptimize(file.Open(setup.file.c_str(), kFileOpenRead));
            file.Close();
        }
        ours += Seconds(start);
        start = Clock::now();
        int fd = open(setup.file.c_str(), O_RDONLY);
        benchmark::DoNotOptimize(fd);
        close(fd);
        reference += Seconds(start);
    }
    state.counters["ratio"] = ours / reference;
}
BENCHMARK(BM_OpenFile)->Arg(2)->Arg(8);

void BM_AsyncRead1MiB(benchmark::State& state)
{
    const size_t kBlock = 1 << 20;
    const size_t kBlocks = 16;
    Setup setup(2, kBlock * kBlocks);
    CreateAsyncReadManager();
    std::vector<char> buffer(kBlock);
    int fd = open(setup.file.c_str(), O_RDONLY);
    double ours = 0;
    double reference = 0;
    size_t block = 0;
    AsyncReadCommand command;
    command.path = core::string(setup.file.c_str());
    command.buffer = buffer.data();
    command.size = kBlock;
    for (auto _ : state)
    {
        uint64_t offset = uint64_t(block++ % kBlocks) * kBlock;
        Clock::time_point start = Clock::now();
        command.offset = offset;
        AsyncReadRequest(command);
        AsyncReadWaitForCommand(command);
        ours += Seconds(start);
        start = Clock::now();
        benchmark::DoNotOptimize(pread(fd, buffer.data(), kBlock, off_t(offset)));
        reference += Seconds(start);
    }
    close(fd);
    DestroyAsyncReadManager();
    state.counters["ratio"] = ours / reference;
}
BENCHMARK(BM_AsyncRead1MiB);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.EachCounterTimeRatio("BM_", "ratio", "the plain system calls", TimeGoal::None("for information"));
    benchmark::Shutdown();
    return 0;
}
