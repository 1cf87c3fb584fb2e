// Legacy networking's services: reading a 1,000-row host-list table of 12 columns (bit-level table
// form and text coder) against a plain loop copying the same cells out of a flat buffer; the text
// coder's decoding in MB/s against memcpy; a threaded socket stream moving 256 MiB over loopback
// TCP against a plain blocking send/recv loop on the same connection; and the buffered stream's
// 64-byte sends against plain send.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <vector>
#include "Modules/NetworkSockets/SocketErrors.h"
#include "Modules/NetworkSockets/SocketStream.h"
#include "Modules/NetworkSockets/TcpSockets.h"
#include "Modules/Networking/RakLite/BitStream.h"
#include "Modules/Networking/RakLite/DatabaseTable.h"
#include "Modules/Networking/RakLite/StringCompressor.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// Of the 12 columns nine hold numbers, two text and one a block of bytes, which makes 12,000 cells
// in all.
constexpr uint32_t kRows = 1000;
constexpr uint32_t kColumns = 12;

// Decides what each column holds for the table, the flat buffer and the copy loop alike. The flat
// buffer carries no type marks, so writer and reader must agree here, or the copy would take
// lengths for numbers.
raklite::ColumnType ColumnTypeOf(uint32_t column)
{
    switch (column)
    {
        case 5:
        case 11: return raklite::kColumnText;
        case 9: return raklite::kColumnBytes;
        default: return raklite::kColumnNumber;
    }
}

std::string CellText(uint32_t row, uint32_t column)
{
    // Called for columns 5 and 11: row 3 gives "Game number 3" and "A comment for host 21".
    return column == 5 ? "Game number " + std::to_string(row) : "A comment for host " + std::to_string(row * 7);
}

// The reply's table in the travelling form.
const raklite::BitStream& HostTableStream()
{
    static raklite::BitStream stream = [] {
        raklite::Table table;
        for (uint32_t c = 0; c < kColumns; ++c)
            (void)table.AddColumn(("column " + std::to_string(c)).c_str(), ColumnTypeOf(c));
        for (uint32_t r = 0; r < kRows; ++r)
        {
            (void)table.AddRow(r);
            for (uint32_t c = 0; c < kColumns; ++c)
            {
                if (ColumnTypeOf(c) == raklite::kColumnNumber)
                    table.SetNumber(c, double(r * kColumns + c));
                else if (ColumnTypeOf(c) == raklite::kColumnText)
                    table.SetText(c, CellText(r, c));
                else
                    table.SetBytes(c, "192.168.001.010\0", 16);
            }
        }
        raklite::BitStream out;
        table.Serialize(out);
        return out;
    }();
    return stream;
}

// The same cells laid out flat: numbers as 8 bytes, texts and blocks as a 32-bit length and bytes.
const std::vector<uint8_t>& FlatCells()
{
    // Cells follow one another with no padding: a number takes 8 bytes, the 16-byte block 4 + 16 =
    // 20. As texts vary in length, the reader finds a cell only by walking from the start.
    static std::vector<uint8_t> flat = [] {
        std::vector<uint8_t> out;
        auto put = [&out](const void* data, size_t size) {
            const uint8_t* bytes = static_cast<const uint8_t*>(data);
            out.insert(out.end(), bytes, bytes + size);
        };
        for (uint32_t r = 0; r < kRows; ++r)
            for (uint32_t c = 0; c < kColumns; ++c)
            {
                if (ColumnTypeOf(c) == raklite::kColumnNumber)
                {
                    const double value = double(r * kColumns + c);
                    put(&value, 8);
                    continue;
                }
                // The length of 16 keeps the zero after the 15 characters; built from the literal
                // alone, the string would stop before it and the cell would be a byte shorter than
                // in the table.
                const std::string text = ColumnTypeOf(c) == raklite::kColumnText ? CellText(r, c) : std::string("192.168.001.010\0", 16);
                const uint32_t length = uint32_t(text.size());
                put(&length, 4);
                put(text.data(), length);
            }
        return out;
    }();
    return flat;
}

void BM_ReadHostTable1000x12(benchmark::State& state)
{
    const raklite::BitStream& source = HostTableStream();
    // Read out of one buffer as the reference loop is: rewound, not copied, each time.
    raklite::BitStream stream(source.Data(), source.BytesUsed());
    raklite::Table table;
    for (auto _ : state)
    {
        // Without the rewind the second iteration would start reading at the end of the table.
        stream.SetReadOffset(0);
        if (!table.Deserialize(stream))
            state.SkipWithError("the table did not read back");
        benchmark::DoNotOptimize(table.GetRowCount());
    }
}

// A cell as the copy loop leaves it: number for numeric columns, otherwise a range in the shared
// byte vector. It keeps an offset, not a pointer, because that vector can move its storage as it
// grows.
struct FlatCell
{
    double number;
    uint32_t offset;
    uint32_t length;
};

void BM_CopyHostCells1000x12(benchmark::State& state)
{
    const std::vector<uint8_t>& flat = FlatCells();
    std::vector<FlatCell> cells;
    std::vector<char> bytes;
    for (auto _ : state)
    {
        // Clearing keeps the capacity, so after the first iteration the copies run without new
        // allocations.
        cells.clear();
        bytes.clear();
        size_t at = 0;
        for (uint32_t r = 0; r < kRows; ++r)
            for (uint32_t c = 0; c < kColumns; ++c)
            {
                FlatCell cell = {};
                if (ColumnTypeOf(c) == raklite::kColumnNumber)
                {
                    // Texts of odd lengths leave the read position unaligned, so the value is
                    // copied out and not read through a double pointer.
                    memcpy(&cell.number, flat.data() + at, 8);
                    at += 8;
                }
                else
                {
                    memcpy(&cell.length, flat.data() + at, 4);
                    at += 4;
                    // Taken before the insert, so it marks the start of this cell's bytes. In row
                    // 0 the 13-character text lies at 0, the block at 13 and the comment at 29.
                    cell.offset = uint32_t(bytes.size());
                    bytes.insert(bytes.end(), flat.data() + at, flat.data() + at + cell.length);
                    at += cell.length;
                }
                cells.push_back(cell);
            }
        benchmark::DoNotOptimize(cells.data());
        benchmark::DoNotOptimize(bytes.data());
    }
}

constexpr int kTexts = 1000;

// Returns the coded stream and gives a copy of the same texts, joined, through plain. The stream's
// initializer appends to text, so text has to be declared first.
const raklite::BitStream& EncodedTexts(std::string& plain)
{
    static std::string text;
    static raklite::BitStream stream = [] {
        raklite::BitStream out;
        for (int i = 0; i < kTexts; ++i)
        {
            const std::string one = "The quick brown fox jumps over host number " + std::to_string(i) + ", twice.";
            text += one;
            // The texts lie back to back with no index, so BM_DecodeTexts reads them in this order
            // and hands DecodeString the same limit of 65535.
            raklite::EncodeString(one.c_str(), uint32_t(one.size()), 65535, out);
        }
        return out;
    }();
    plain = text;
    return stream;
}

void BM_DecodeTexts(benchmark::State& state)
{
    std::string plain;
    const raklite::BitStream& source = EncodedTexts(plain);
    core::string text;
    raklite::BitStream stream(source.Data(), source.BytesUsed());
    for (auto _ : state)
    {
        stream.SetReadOffset(0);
        for (int i = 0; i < kTexts; ++i)
            if (!raklite::DecodeString(stream, 65535, text))
                state.SkipWithError("a text did not read back");
        benchmark::DoNotOptimize(text.data());
    }
    // Counts the decoded characters, not the coded bytes, so the rate can be set against memcpy of
    // the same texts.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(plain.size()));
}

void BM_MemcpyTexts(benchmark::State& state)
{
    std::string plain;
    (void)EncodedTexts(plain);
    std::vector<char> out(plain.size());
    for (auto _ : state)
    {
        memcpy(out.data(), plain.data(), plain.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(plain.size()));
}

// Both ends of a loopback TCP connection; the far end blocking.
struct LoopbackConnection
{
    // -1 marks an end that was not opened, as when the constructor returns early;
    // BM_ThreadedStream256MiB checks both ends before use.
    int near = -1;
    int far = -1;
    LoopbackConnection()
    {
        ListeningSocket listener;
        if (!listener.StartListening("127.0.0.1", 0, true))
            return;
        // Connecting before Accept works on one thread, because the kernel completes the handshake
        // for a listening socket and queues the connection.
        near = TcpConnect("127.0.0.1", uint16_t(listener.GetPort()), 1000, false, true);
        far = listener.Accept();
        (void)SetDescriptorBlocking(near, true);
    }
    ~LoopbackConnection()
    {
        CloseSocketDescriptor(near);
        CloseSocketDescriptor(far);
    }
};

// Reads `total` bytes from the descriptor with plain blocking recv calls.
void Drain(int descriptor, size_t total)
{
    std::vector<uint8_t> buffer(1 << 16);
    size_t got = 0;
    while (got < total)
    {
        const ssize_t n = recv(descriptor, buffer.data(), buffer.size(), 0);
        // Zero means the peer closed and a negative value an error; returning early lets the
        // sender's join finish.
        if (n <= 0)
            return;
        got += size_t(n);
    }
}

// 256 MiB is exactly 4096 chunks of 65,536 bytes. It must stay a multiple, since the stream loop
// sends whole chunks while Drain stops at the total.
constexpr size_t kStreamBytes = size_t(256) << 20;
constexpr uint32_t kChunk = 1 << 16;

// Keeps its own clock, since one iteration holds both the plain loop and the stream on the same
// connection. The library's time covers the two together, so the results are given as counters.
void BM_ThreadedStream256MiB(benchmark::State& state)
{
    std::vector<uint8_t> chunk(kChunk, 0x5A);
    std::vector<double> ours, reference;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state)
    {
        LoopbackConnection connection;
        if (connection.near < 0 || connection.far < 0)
        {
            state.SkipWithError("no loopback connection");
            break;
        }
        // The plain loop first: the stream shuts the connection down when it goes.
        const auto start = Clock::now();
        {
            // The far end has to be read while this thread sends, or the blocking send would stall
            // once the socket buffers fill.
            std::thread reader(&Drain, connection.far, kStreamBytes);
            for (size_t sent = 0; sent < kStreamBytes;)
            {
                const ssize_t n = send(connection.near, chunk.data(), kChunk, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += size_t(n);
            }
            // Joining before the clock is read counts the time until the reader is done, not just
            // until the bytes are handed to the kernel.
            reader.join();
        }
        const auto middle = Clock::now();
        {
            // The stream owns its descriptor: it gets a duplicate, the connection keeps ours.
            ThreadedSocketStream stream(dup(connection.near), 1 << 20, 1 << 16);
            std::thread reader(&Drain, connection.far, kStreamBytes);
            for (size_t sent = 0; sent < kStreamBytes; sent += kChunk)
                if (!SendAll(stream, chunk.data(), kChunk, 0))
                    break;
            // Bytes may still be queued after the last SendAll, so the stream has to stay alive
            // until the queue is empty; the IsConnected test ends the wait if the connection is
            // lost.
            while (stream.GetSendChain().Queued() > 0 && stream.IsConnected())
                std::this_thread::yield();
            reader.join();
        }
        const auto end = Clock::now();
        reference.push_back(std::chrono::duration<double>(middle - start).count());
        ours.push_back(std::chrono::duration<double>(end - middle).count());
    }
    // Both sides move the same bytes, so plain time over stream time is the stream's share of the
    // plain bandwidth: 0.100 s against 0.125 s gives 0.8, just enough for the goal.
    state.counters["fraction"] = BenchMedian(reference) / BenchMedian(ours);
    state.counters["stream MB/s"] = double(kStreamBytes) / BenchMedian(ours) / 1e6;
    state.counters["plain MB/s"] = double(kStreamBytes) / BenchMedian(reference) / 1e6;
}

constexpr int kSmallSends = 20000;
constexpr uint32_t kSmallSize = 64;

void BM_BufferedSmallSends(benchmark::State& state)
{
    std::vector<uint8_t> message(kSmallSize, 0x33);
    for (auto _ : state)
    {
        // Opening the connection and starting the reader stay out of the measured time.
        state.PauseTiming();
        LoopbackConnection connection;
        BufferedSocketStream stream(dup(connection.near), 1 << 20, 1 << 16);
        std::thread reader(&Drain, connection.far, size_t(kSmallSends) * kSmallSize);
        state.ResumeTiming();
        for (int i = 0; i < kSmallSends; ++i)
            if (!SendAll(stream, message.data(), kSmallSize, 0))
                break;
        // Poll does the work, so the body is empty. Going on to the join with bytes still queued
        // on a live connection would leave Drain waiting for the rest of its 20,000 * 64 =
        // 1,280,000 bytes.
        while (stream.GetSendChain().Queued() > 0 && stream.Poll(1))
        {
        }
        reader.join();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSmallSends);
}

// The same messages and the same reader, with one system call for each message, which is the cost
// that buffering can save.
void BM_PlainSmallSends(benchmark::State& state)
{
    std::vector<uint8_t> message(kSmallSize, 0x33);
    for (auto _ : state)
    {
        state.PauseTiming();
        LoopbackConnection connection;
        std::thread reader(&Drain, connection.far, size_t(kSmallSends) * kSmallSize);
        state.ResumeTiming();
        for (int i = 0; i < kSmallSends; ++i)
            if (send(connection.near, message.data(), kSmallSize, MSG_NOSIGNAL) != ssize_t(kSmallSize))
                break;
        reader.join();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSmallSends);
}
} // namespace

BENCHMARK(BM_ReadHostTable1000x12)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyHostCells1000x12)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeTexts)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyTexts)->Unit(benchmark::kMicrosecond);
// Other threads do part of the work here, so wall time is used; the main thread's CPU time would
// leave it out. UseRealTime also adds /real_time to the names, which the lookups in main must
// repeat.
BENCHMARK(BM_ThreadedStream256MiB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BufferedSmallSends)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainSmallSends)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_ReadHostTable1000x12", "BM_CopyHostCells1000x12", TimeGoal::AtMost(3.0));
    reporter.Bandwidth("BM_DecodeTexts", "BM_MemcpyTexts", FractionGoal::None("reported: the text coder's decoding against memcpy"));
    // The fraction counter already compares the two sides within one benchmark, so no second
    // benchmark is named here.
    reporter.CounterBandwidth("BM_ThreadedStream256MiB/real_time", "fraction",
                              "a plain blocking send/recv loop on the same connection (medians)", FractionGoal::AtLeast(0.8));
    reporter.Bandwidth("BM_BufferedSmallSends/real_time", "BM_PlainSmallSends/real_time",
                       FractionGoal::None("reported: 64-byte messages a second through the buffered stream against plain send"));
    benchmark::Shutdown();
    return 0;
}
