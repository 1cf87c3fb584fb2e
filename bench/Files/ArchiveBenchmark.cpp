// The archive reader and writer against the codecs and system calls they are built on, in the
// same run, taking turns pass by pass (BenchTakingTurns):
// - a sequential 64 MiB read through ArchiveStorageReader::ReadAt in 64 KiB pieces over 128 KiB
//   LZ4 chunks, against LZ4_decompress_safe on the same chunks held in memory (goal: at least 0.9
//   of its throughput);
// - the same read over stored blocks, against pread of the same file from the page cache (goal:
//   at least 0.8);
// - a streamed LZMA block read in 64 KiB pieces, against lzma_code on the same stream;
// - the writer making 64 MiB of 128 KiB LZ4 chunks, against LZ4_compress_default on the same
//   chunks (goal: at least 0.9);
// - 4 threads reading disjoint quarters of the LZ4 archive, against 4 threads decoding the same
//   quarters' chunks.
// The two LZ4 references touch no file. Beside them, for information, the LZ4 read and the writer
// are also taken in turns against the least any reader or writer of the archive file does: the
// chunks read in file order with fread (the local file system reads through stdio), decoded and
// copied out in the reader's 64 KiB pieces; each compressed chunk written with fwrite.
#include <benchmark/benchmark.h>
#include "bench/BenchRatioReporter.h"
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <lz4.h>
#include <lzma.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>
#include "Runtime/Core/Compression/Compression.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/Archive/ArchiveStorageWriter.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// The loops below rely on these sizes dividing evenly: 64 MiB is 512 chunks of 128 KiB, and a
// chunk is two pieces of 64 KiB. The compressing loops take a full kChunk at each step, so the
// content size has to stay a multiple of it.
const size_t kContentSize = 64u << 20;
const size_t kChunk = 128u << 10;
const size_t kPiece = 64u << 10;
const size_t kLZMASize = 8u << 20;

// Text-like bytes that LZ4 shrinks to about half: words of a small vocabulary in a fixed order.
std::string CompressibleBytes(size_t size)
{
    static const char* const kWords[] = {"mesh ", "texture ", "shader ", "transform ", "camera ", "light ", "material ", "clip ",
                                         "0.25 ", "1.0 ", "-3.75 ", "{ ", "} ", "m_Name ", "m_Enabled ", "42 "};
    std::string out;
    out.reserve(size);
    // A fixed seed gives the same bytes on each run, so the results of runs can be compared.
    uint32_t state = 7;
    while (out.size() < size)
    {
        state = state * 1664525u + 1013904223u;
        // The top four bits give 0 to 15, one index for each of the 16 words; a vocabulary of
        // another size needs another shift.
        out += kWords[state >> 28];
        if ((state & 0xFF) < 40)
            out += char('a' + (state >> 8) % 26);
    }
    out.resize(size);
    return out;
}

// Owns the temporary folder, the file system and the data the benchmarks work from: archives on
// disk for the reader, and the same content in memory for the references. The archives need the
// file system first, and the LZMA archive needs lzmaStream.
struct ArchiveFiles
{
    std::string folder;
    std::string content;
    std::string lz4Path, storedPath, lzmaPath;
    // The LZ4 archive's chunks as stored, for the reference decode.
    std::vector<std::string> chunks;
    std::string lzmaStream;  // 5 property bytes, then the raw stream

    ArchiveFiles()
    {
        // mkdtemp writes the unique name over the X's, so the pattern is a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/tovan-archive-bench-XXXXXX";
        folder = mkdtemp(pattern);
        SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
        CreateFileSystem();
        content = CompressibleBytes(kContentSize);
        lz4Path = folder + "/lz4.tovan3d";
        storedPath = folder + "/stored.tovan3d";
        lzmaPath = folder + "/lzma.tovan3d";
        WriteChunked(lz4Path, kCompressionLZ4);
        WriteChunked(storedPath, kCompressionNone);
        for (size_t i = 0; i < content.size(); i += kChunk)
        {
            // LZ4_compressBound gives the largest possible output, 131072 + 131072 / 255 + 16 =
            // 131602 bytes for a chunk, so compression cannot run out of room. The string is then
            // cut to the n bytes written.
            std::string out(size_t(LZ4_compressBound(int(kChunk))), '\0');
            int n = LZ4_compress_default(content.data() + i, &out[0], int(kChunk), int(out.size()));
            out.resize(size_t(n));
            chunks.push_back(out);
        }
        lzmaStream = EncodeLZMA(content.substr(0, kLZMASize));
        WriteLZMAArchive();
    }
    ~ArchiveFiles()
    {
        DestroyFileSystem();
        std::string command = "rm -rf '" + folder + "'";
        if (system(command.c_str()) != 0)
            fprintf(stderr, "could not remove %s\n", folder.c_str());
    }

    void WriteChunked(const std::string& path, int32_t kind)
    {
        // The steps run left to right and stop at the first that fails, which aborts the program.
        // The whole content becomes a single node at offset 0. The write benchmark times this
        // method too, opening and finishing included.
        ArchiveStorageWriter writer;
        if (!writer.Open(core::string(path.c_str()), false) || !writer.BeginBlock(kind, 5, kChunk) ||
            !writer.AddNodeWithData(core::string("content"), 0, content.data(), content.size()) || !writer.Finish(nullptr))
            abort();
    }

    // Returns the encoded properties followed by the raw LZMA1 stream. The streamed read's
    // reference counts on the properties taking 5 bytes, the size liblzma gives for LZMA1.
    static std::string EncodeLZMA(const std::string& plain)
    {
        lzma_options_lzma options;
        lzma_lzma_preset(&options, 1);
        lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
        uint32_t propertiesSize = 0;
        lzma_properties_size(&propertiesSize, &filters[0]);
        std::string out(propertiesSize, '\0');
        lzma_properties_encode(&filters[0], reinterpret_cast<uint8_t*>(&out[0]));
        lzma_stream stream = LZMA_STREAM_INIT;
        if (lzma_raw_encoder(&stream, filters) != LZMA_OK)
            abort();
        // The input is coded in one call, so the output needs room for all of it: 8 MiB, half as
        // much again and 4096 bytes, 12587008 in total.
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

    // One streamed LZMA block, laid out by hand: the engine's writer streams stored bytes only.
    void WriteLZMAArchive()
    {
        // The info comes to 59 bytes: 16 zero bytes, five 32-bit and two 64-bit numbers, two
        // single bytes and the terminated name, 16 + 20 + 16 + 2 + 5.
        std::string info(16, '\0');
        // Numbers are written high byte first whatever the machine's own order: 0x40 becomes 00 00
        // 00 40.
        auto u32 = [](std::string& s, uint32_t v) { for (int i = 3; i >= 0; --i) s += char(v >> (8 * i)); };
        auto u64 = [&](std::string& s, uint64_t v) { u32(s, uint32_t(v >> 32)); u32(s, uint32_t(v)); };
        u32(info, 1);
        u32(info, uint32_t(kLZMASize));
        u32(info, uint32_t(lzmaStream.size()));
        info += char(0);
        info += char(0x41);
        u32(info, 1);
        u64(info, 0);
        u64(info, kLZMASize);
        u32(info, 0);
        // A std::string made from a literal drops the terminating zero, so it is added by hand
        // here and for the header's strings.
        info += std::string("lzma") + '\0';
        std::string archive = std::string("TovanFS") + '\0';
        u32(archive, 6);
        archive += std::string("5.x.x") + '\0' + "2017.2.0b11" + '\0';
        // The total covers header, info and stream. The 50 header bytes are 8 + 4 for the
        // signature and the number after it, 6 + 12 for the two strings, 8 for this total and 3 *
        // 4 for the numbers that follow.
        u64(archive, 50 + info.size() + lzmaStream.size());
        u32(archive, uint32_t(info.size()));
        u32(archive, uint32_t(info.size()));
        u32(archive, 0x40);
        // The info precedes the data here, so the stream starts at 50 + 59 = 109, unlike the
        // chunked archives, whose data starts at 50.
        archive += info + lzmaStream;
        FILE* f = fopen(lzmaPath.c_str(), "wb");
        fwrite(archive.data(), 1, archive.size(), f);
        fclose(f);
    }
};

// Built on the first call, which the benchmarks make before their timing loop, then shared by all
// of them and destroyed at program exit, when the folder is removed.
ArchiveFiles& Files()
{
    static ArchiveFiles files;
    return files;
}

// The caller owns the reader and ends with CloseFile and then Release.
ArchiveStorageReader* OpenReader(const std::string& path)
{
    ArchiveStorageReader* reader = TOVAN_NEW(ArchiveStorageReader, kMemFile)(kMemFile);
    if (reader->OpenPath(core::string(path.c_str()), 0) != kArchiveReadOk)
        abort();
    return reader;
}

// Reads the half-open range from begin to end, the last piece shortened to what is left. Each
// piece lands at the start of the buffer, which must hold kPiece bytes, so threads sharing a
// reader each need their own buffer.
void ReadRange(ArchiveStorageReader& reader, uint64_t begin, uint64_t end, std::vector<char>& buffer)
{
    for (uint64_t position = begin; position < end; position += kPiece)
    {
        uint64_t read = 0;
        if (!reader.ReadAt(position, std::min<uint64_t>(kPiece, end - position), buffer.data(), &read))
            abort();
        benchmark::DoNotOptimize(buffer.data());
    }
}

// Each chunk is decoded over the one before, so out needs room for just one chunk and nothing is
// copied out of it.
void DecodeChunks(const std::vector<std::string>& chunks, size_t first, size_t last, std::vector<char>& out)
{
    for (size_t i = first; i < last; ++i)
    {
        int n = LZ4_decompress_safe(chunks[i].data(), out.data(), int(chunks[i].size()), int(kChunk));
        benchmark::DoNotOptimize(n);
    }
}

// The archive's chunks read from its file, decoded and copied out piece by piece with nothing else.
void ReadAndDecodeChunks(FILE* stream, const std::vector<std::string>& chunks, std::vector<char>& input, std::vector<char>& chunk,
                         std::vector<char>& piece)
{
    // The data follows the 50-byte header.
    if (fseeko(stream, 50, SEEK_SET) != 0)
        abort();
    // The stream stays open between passes, hence the seek back to the first chunk. The chunks are
    // then read back to back by the sizes of the in-memory copies, which lines up only while the
    // writer compresses to the same lengths.
    for (const std::string& stored : chunks)
    {
        if (fread(input.data(), 1, stored.size(), stream) != stored.size())
            abort();
        benchmark::DoNotOptimize(LZ4_decompress_safe(input.data(), chunk.data(), int(stored.size()), int(kChunk)));
        for (size_t offset = 0; offset < kChunk; offset += kPiece)
        {
            memcpy(piece.data(), chunk.data() + offset, kPiece);
            benchmark::DoNotOptimize(piece.data());
        }
    }
}

void BM_LZ4ArchiveRead(benchmark::State& state)
{
    ArchiveFiles& files = Files();
    ArchiveStorageReader* reader = OpenReader(files.lz4Path);
    FILE* stream = fopen(files.lz4Path.c_str(), "rb");
    if (stream == nullptr)
    {
        state.SkipWithError("the archive file cannot be opened for the plain read");
        reader->CloseFile();
        reader->Release();
        return;
    }
    std::vector<char> piece(kPiece), chunk(kChunk), input(kChunk);
    BenchTakingTurns turns, fileTurns;
    for (auto _ : state)
    {
        turns.Run([&] { ReadRange(*reader, 0, kContentSize, piece); },
                  [&] { DecodeChunks(files.chunks, 0, files.chunks.size(), chunk); });
        fileTurns.Run([&] { ReadRange(*reader, 0, kContentSize, piece); },
                      [&] { ReadAndDecodeChunks(stream, files.chunks, input, chunk, piece); });
    }
    fclose(stream);
    reader->CloseFile();
    reader->Release();
    // Both sides handle the same bytes, so the reference's time over ours is our share of its
    // throughput: 90 ms against 100 ms gives 0.9.
    state.counters["fraction"] = turns.Reference() / turns.Ours();
    state.counters["fileSteps"] = fileTurns.Reference() / fileTurns.Ours();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kContentSize));
}
BENCHMARK(BM_LZ4ArchiveRead)->Unit(benchmark::kMillisecond);

void BM_StoredArchiveRead(benchmark::State& state)
{
    ArchiveFiles& files = Files();
    ArchiveStorageReader* reader = OpenReader(files.storedPath);
    const int fd = open(files.storedPath.c_str(), O_RDONLY);
    std::vector<char> piece(kPiece);
    BenchTakingTurns turns;
    for (auto _ : state)
        turns.Run([&] { ReadRange(*reader, 0, kContentSize, piece); },
                  [&] {
                      // Stored blocks hold the content as it is, so a content position lies 50
                      // bytes further on in the file: the second piece is read from 50 + 65536 =
                      // 65586.
                      for (size_t position = 0; position < kContentSize; position += kPiece)
                          benchmark::DoNotOptimize(pread(fd, piece.data(), kPiece, off_t(50 + position)));
                  });
    close(fd);
    reader->CloseFile();
    reader->Release();
    state.counters["fraction"] = turns.Reference() / turns.Ours();
}
BENCHMARK(BM_StoredArchiveRead)->Unit(benchmark::kMillisecond);

void BM_LZMAStreamedRead(benchmark::State& state)
{
    ArchiveFiles& files = Files();
    ArchiveStorageReader* reader = OpenReader(files.lzmaPath);
    std::vector<char> piece(kPiece);
    BenchTakingTurns turns;
    for (auto _ : state)
        turns.Run([&] { ReadRange(*reader, 0, kLZMASize, piece); },
                  [&] {
                      // The options start out null because lzma_properties_decode allocates them.
                      // Each turn sets up a new decoder, since it decodes the stream from its
                      // start again.
                      lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
                      lzma_stream stream = LZMA_STREAM_INIT;
                      if (lzma_properties_decode(&filters[0], nullptr, reinterpret_cast<const uint8_t*>(files.lzmaStream.data()), 5) != LZMA_OK ||
                          lzma_raw_decoder(&stream, filters) != LZMA_OK)
                          abort();
                      // With a null allocator the options come from malloc, so free releases them,
                      // but only after lzma_raw_decoder has taken what it needs from them.
                      free(filters[0].options);
                      stream.next_in = reinterpret_cast<const uint8_t*>(files.lzmaStream.data()) + 5;
                      stream.avail_in = files.lzmaStream.size() - 5;
                      // Ends by output count: 8 MiB in 64 KiB windows takes 128 rounds when each
                      // window is filled.
                      while (stream.total_out < kLZMASize)
                      {
                          stream.next_out = reinterpret_cast<uint8_t*>(piece.data());
                          stream.avail_out = kPiece;
                          if (lzma_code(&stream, LZMA_RUN) != LZMA_OK)
                              break;
                      }
                      lzma_end(&stream);
                  });
    reader->CloseFile();
    reader->Release();
    state.counters["fraction"] = turns.Reference() / turns.Ours();
}
BENCHMARK(BM_LZMAStreamedRead)->Unit(benchmark::kMillisecond);

void BM_LZ4ArchiveWrite(benchmark::State& state)
{
    ArchiveFiles& files = Files();
    // Each writing turn replaces its own file of the iteration before: replacing a file that was
    // closed a moment ago waits for the system's write-back of it, which would fall on one side.
    const std::string path = files.folder + "/written.tovan3d", againstFilePath = files.folder + "/written-beside-fwrite.tovan3d",
                      fwritePath = files.folder + "/fwrite.lz4";
    std::vector<char> out(static_cast<size_t>(LZ4_compressBound(int(kChunk))));
    auto compress = [&] {
        for (size_t i = 0; i < kContentSize; i += kChunk)
            benchmark::DoNotOptimize(LZ4_compress_default(files.content.data() + i, out.data(), int(kChunk), int(out.size())));
    };
    // Opening, truncating the previous iteration's file and closing are timed here, as
    // WriteChunked also opens and finishes its file within its turn.
    auto compressAndWrite = [&] {
        FILE* file = fopen(fwritePath.c_str(), "wb");
        for (size_t i = 0; i < kContentSize; i += kChunk)
        {
            const int n = LZ4_compress_default(files.content.data() + i, out.data(), int(kChunk), int(out.size()));
            if (n <= 0 || fwrite(out.data(), 1, size_t(n), file) != size_t(n))
                abort();
        }
        fclose(file);
    };
    BenchTakingTurns turns, fileTurns;
    for (auto _ : state)
    {
        turns.Run([&] { files.WriteChunked(path, kCompressionLZ4); }, compress);
        fileTurns.Run([&] { files.WriteChunked(againstFilePath, kCompressionLZ4); }, compressAndWrite);
    }
    state.counters["fraction"] = turns.Reference() / turns.Ours();
    state.counters["fileSteps"] = fileTurns.Reference() / fileTurns.Ours();
}
BENCHMARK(BM_LZ4ArchiveWrite)->Unit(benchmark::kMillisecond);

void BM_LZ4ArchiveFourThreads(benchmark::State& state)
{
    ArchiveFiles& files = Files();
    // One reader serves all four threads, so this also depends on ReadAt handling concurrent calls
    // on it.
    ArchiveStorageReader* reader = OpenReader(files.lz4Path);
    // Four divides the 512 chunks into quarters of 128, or 16 MiB, so the borders fall between
    // chunks and no two threads decode the same one.
    const int kThreads = 4;
    BenchTakingTurns turns;
    for (auto _ : state)
        turns.Run(
            [&] {
                std::vector<std::thread> threads;
                // t is captured by value, because the loop changes it while the threads run. The
                // rest is captured by reference and stays valid, as the threads are joined before
                // the turn ends.
                for (int t = 0; t < kThreads; ++t)
                    threads.emplace_back([&, t] {
                        std::vector<char> piece(kPiece);
                        ReadRange(*reader, kContentSize / kThreads * t, kContentSize / kThreads * (t + 1), piece);
                    });
                for (std::thread& thread : threads)
                    thread.join();
            },
            [&] {
                std::vector<std::thread> threads;
                const size_t quarter = files.chunks.size() / kThreads;
                for (int t = 0; t < kThreads; ++t)
                    threads.emplace_back([&, t] {
                        std::vector<char> chunk(kChunk);
                        DecodeChunks(files.chunks, quarter * t, quarter * (t + 1), chunk);
                    });
                for (std::thread& thread : threads)
                    thread.join();
            });
    reader->CloseFile();
    reader->Release();
    state.counters["fraction"] = turns.Reference() / turns.Ours();
}
// Wall time is needed because the work is done on threads other than the benchmark's own.
// UseRealTime also appends /real_time to the name, which main has to spell out.
BENCHMARK(BM_LZ4ArchiveFourThreads)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The benchmark and counter names must match those registered and set above.
    reporter.CounterBandwidth("BM_LZ4ArchiveRead", "fraction", "LZ4_decompress_safe on the same chunks", FractionGoal::AtLeast(0.9));
    reporter.CounterBandwidth("BM_LZ4ArchiveRead", "fileSteps", "the chunks read in order by fread, decoded and copied out",
                              FractionGoal::None("for information: the file reads and copies every reader of the archive makes"));
    reporter.CounterBandwidth("BM_StoredArchiveRead", "fraction", "pread from the page cache", FractionGoal::AtLeast(0.8));
    reporter.CounterBandwidth("BM_LZMAStreamedRead", "fraction", "lzma_code on the same stream", FractionGoal::None("for information"));
    reporter.CounterBandwidth("BM_LZ4ArchiveWrite", "fraction", "LZ4_compress_default on the same chunks", FractionGoal::AtLeast(0.9));
    reporter.CounterBandwidth("BM_LZ4ArchiveWrite", "fileSteps", "LZ4_compress_default with each chunk written by fwrite",
                              FractionGoal::None("for information: the file writes every writer of the archive makes"));
    reporter.CounterBandwidth("BM_LZ4ArchiveFourThreads/real_time", "fraction", "4 threads of LZ4_decompress_safe on the same chunks",
                              FractionGoal::None("for information"));
    benchmark::Shutdown();
    return 0;
}
