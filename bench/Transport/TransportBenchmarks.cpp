// The transport's hot structures against the plain structures a first version would use, each
// pair timed in turns in one run (BenchTakingTurns):
//   - the timer wheel against std::priority_queue of (due, id): one million insert-and-fire
//     cycles of 10,000 entries with ping-like (500 ms) and resend-like (200-263 ms) timeouts;
//   - the packet receive window and the received-id ring against a plain 512-bit std::bitset
//     shift, over ten million ids with 1 % of them lost (the ring's are resent 8 ids later);
//   - the wire format's writers and parsers against memcpy of the same bytes, per packet.
#include <bitset>
#include <cstring>
#include <memory>
#include <queue>
#include <vector>
#include "Modules/VIVERE/ReceiveWindows.h"
#include "Modules/VIVERE/TimerWheel.h"
#include "Modules/VIVERE/TransportConfig.h"
#include "Modules/VIVERE/TransportWireFormat.h"
#include "bench/BenchRatioReporter.h"

namespace
{
const uint32_t kTimerEntries = 10000;
const uint32_t kTimerCycles = 1000000;

// The wheel reads its time through this callback. user points to WheelRun::now, so time is a plain
// millisecond counter that moves only when Cycles advances it.
uint32_t ReadBenchClock(void* user)
{
    return *static_cast<uint32_t*>(user);
}

uint32_t PingTimeoutOf(uint32_t) { return 500; }
// Spreads the timeouts over 64 values: id 63 gives 263, id 64 gives 200 again.
uint32_t ResendTimeoutOf(uint32_t id) { return 200 + id % 64; }

// Every fired entry is inserted again with its own timeout, as the ping and resend handlers do.
class CyclingHandlers : public TimerWheelHandlers
{
public:
    bool HostExists(int32_t) override { return true; }
    void ConnectAttempt(TimerWheel&, TimerConnectionLinks&) override {}
    void PingOrTimeout(TimerWheel& wheel, TimerConnectionLinks& connection, uint32_t) override
    {
        ++fired;
        wheel.AddPing(connection, PingTimeoutOf(connection.connectionId));
    }
    void Resend(TimerWheel& wheel, ResendEvent& event, uint32_t) override
    {
        ++fired;
        wheel.AddResendEvent(event, ResendTimeoutOf(event.connectionId));
    }
    void Flush(TimerWheel&, TimerConnectionLinks&, bool) override {}
    uint64_t fired = 0;
};

// Owns the wheel's entries as well as the wheel. The links and events are handed over by reference
// and the clock by address, so a run must stay where it was built.
struct WheelRun
{
    WheelRun() : wheel(config, &ReadBenchClock, &now)
    {
        for (uint32_t i = 0; i < kTimerEntries / 2; ++i)
        {
            connections[i].connectionId = uint16_t(i);
            resends[i].connectionId = uint16_t(i);
            wheel.AddPing(connections[i], PingTimeoutOf(i));
            wheel.AddResendEvent(resends[i], ResendTimeoutOf(i));
        }
    }
    void Cycles()
    {
        // The target is relative to what has fired so far, so each call does another million
        // cycles on the same wheel. The last Tick may fire several entries and pass the target
        // slightly.
        const uint64_t until = handlers.fired + kTimerCycles;
        while (handlers.fired < until)
        {
            ++now;
            wheel.Tick(handlers);
        }
    }
    // now and config are declared before wheel because members are initialised in this order and
    // the wheel's constructor is given both.
    uint32_t now = 0;
    GlobalConfig config;
    TimerWheel wheel;
    CyclingHandlers handlers;
    TimerConnectionLinks connections[kTimerEntries / 2];
    ResendEvent resends[kTimerEntries / 2];
};

struct HeapRun
{
    typedef std::pair<uint32_t, uint32_t> Entry;  // (due, id); ids below half are pings
    HeapRun()
    {
        for (uint32_t i = 0; i < kTimerEntries; ++i)
            queue.push({Timeout(i), i});
    }
    // Takes half off a resend's id so that both runs use the same timeouts: heap id 5,003 becomes
    // resend 3 and gives 203 ms.
    static uint32_t Timeout(uint32_t id) { return id < kTimerEntries / 2 ? PingTimeoutOf(id) : ResendTimeoutOf(id - kTimerEntries / 2); }
    // Time moves 1 ms per step. On average about 5,000 / 500 = 10 pings and 22 resends fall due in
    // a step, so a million cycles span roughly 31,500 steps.
    void Cycles()
    {
        const uint64_t until = fired + kTimerCycles;
        while (fired < until)
        {
            ++now;
            while (!queue.empty() && queue.top().first <= now)
            {
                // The id is copied before pop, because top() refers to the element that pop
                // removes. The new due time is at least 200 ms ahead, so the inner loop ends.
                const uint32_t id = queue.top().second;
                queue.pop();
                queue.push({now + Timeout(id), id});
                ++fired;
            }
        }
    }
    uint32_t now = 0;
    uint64_t fired = 0;
    // std::greater turns the queue into a min-heap with the earliest due time on top; the default
    // order would put the latest there.
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
};

void BM_TimerWheelAgainstPriorityQueue(benchmark::State& state)
{
    std::unique_ptr<WheelRun> wheel(new WheelRun);
    HeapRun heap;
    BenchTakingTurns turns;
    for (auto _ : state)
        turns.Run([&] { wheel->Cycles(); }, [&] { heap.Cycles(); });
    state.counters["wheel_ns_per_cycle"] = turns.Ours() * 1e9 / kTimerCycles;
    state.counters["heap_ns_per_cycle"] = turns.Reference() * 1e9 / kTimerCycles;
    state.counters["ratio"] = turns.Ours() / turns.Reference();
}

// Far more than 65,536, so the 16-bit ids wrap about 152 times and the windows are measured across
// the wrap too.
const uint32_t kWindowIds = 10000000;

// Ids in arrival order: 1 % never arrive (packets), or arrive 8 ids late (resent reliable ids).
std::vector<uint16_t> ArrivalOrder(bool resendLost)
{
    std::vector<uint16_t> ids;
    ids.reserve(kWindowIds);
    std::vector<std::pair<uint32_t, uint16_t>> late;
    // A fixed seed gives the same losses in each run. The generator's lowest bits repeat with
    // short periods, so the low 8 are shifted away before the remainder is taken.
    uint32_t seed = 12345;
    for (uint32_t i = 1; i <= kWindowIds; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        const bool lost = (seed >> 8) % 100 == 0;
        if (!lost)
            ids.push_back(uint16_t(i));
        else if (resendLost)
            late.push_back({i + 8, uint16_t(i)});
        // late is ordered by due position, as i only grows, so looking at the front is enough. A
        // lost id 100 is appended in the step of 108, after 108 itself if that one arrives. Ids
        // lost among the last 8 are not appended.
        while (!late.empty() && late.front().first <= i)
        {
            ids.push_back(late.front().second);
            late.erase(late.begin());
        }
    }
    return ids;
}

// The plain window: a 512-bit set shifted by each newer id.
uint64_t BitsetWindow(const std::vector<uint16_t>& ids)
{
    // Bit k stands for the id newest - k. All bits start set, so ids from before the first one
    // count as already received.
    std::bitset<512> bits;
    bits.set();
    uint16_t newest = 0;
    uint64_t seen = 0;
    for (uint16_t id : ids)
    {
        // The 16-bit difference stays right across the wrap: newest 65,535 and id 2 give d = 3. A
        // d of 512 or more shifts every old bit out.
        const uint16_t d = uint16_t(id - newest);
        if (d >= 1 && d <= 32766)
        {
            bits <<= d;
            bits.set(0);
            newest = id;
        }
        else if (uint16_t(newest - id) < 512)
        {
            // A late id or a repeat: with newest 108, id 100 tests bit 8, adds 1 to seen if it was
            // already set, and then sets it. Ids 512 or more behind change nothing.
            seen += bits.test(uint16_t(newest - id));
            bits.set(uint16_t(newest - id));
        }
    }
    return seen + bits.count();
}

void BM_PacketWindowAgainstBitset(benchmark::State& state)
{
    const std::vector<uint16_t> ids = ArrivalOrder(false);
    BenchTakingTurns turns;
    uint64_t lost = 0, reference = 0;
    for (auto _ : state)
    {
        turns.Run(
            [&] {
                PacketReceiveWindow window;
                ResetPacketReceiveWindow(window, 0);
                for (uint16_t id : ids)
                    lost += RecordPacketId(window, id).lost;
            },
            [&] { reference += BitsetWindow(ids); });
    }
    // Using the sums here keeps the compiler from dropping the loops whose results they hold.
    benchmark::DoNotOptimize(lost + reference);
    state.counters["ratio"] = turns.Ours() / turns.Reference();
}

void BM_ReceivedIdRingAgainstBitset(benchmark::State& state)
{
    const std::vector<uint16_t> ids = ArrivalOrder(true);
    BenchTakingTurns turns;
    uint64_t accepted = 0, reference = 0;
    for (auto _ : state)
    {
        turns.Run(
            [&] {
                ReceivedIdRing ring;
                InitReceivedIdRing(ring, 128);
                for (uint16_t id : ids)
                    accepted += AcceptReceivedId(ring, id);
            },
            [&] { reference += BitsetWindow(ids); });
    }
    benchmark::DoNotOptimize(accepted + reference);
    // Every id is accepted once: the window never refuses what was resent in time.
    state.counters["accepted_per_id"] = double(accepted) / double(state.iterations()) / double(ids.size());
    state.counters["ratio"] = turns.Ours() / turns.Reference();
}

const uint32_t kPackets = 4096;

// Writes then parses kPackets packets of one kind; the reference copies the same bytes twice.
template<class Packet, class Writer, class Parser>
void RunPackets(benchmark::State& state, const Packet& sample, size_t size, Writer write, Parser parse)
{
    // Each packet has a 32-byte slot, so size must be at most 32; a longer copy would run into the
    // next slot, and past the end in the last.
    std::vector<uint8_t> wire(size_t(kPackets) * 32);
    std::vector<uint8_t> copy(wire.size());
    std::vector<Packet> parsed(kPackets);
    std::vector<Packet> sources(kPackets, sample);
    BenchTakingTurns turns;
    for (auto _ : state)
    {
        turns.Run(
            [&] {
                for (uint32_t i = 0; i < kPackets; ++i)
                    write(sources[i], wire.data() + 32 * i, 32);
                for (uint32_t i = 0; i < kPackets; ++i)
                    parse(wire.data() + 32 * i, size, parsed[i]);
                // Makes the compiler assume that memory is read here, so the stores into wire and
                // parsed are not removed.
                benchmark::ClobberMemory();
            },
            [&] {
                for (uint32_t i = 0; i < kPackets; ++i)
                    memcpy(copy.data() + 32 * i, &sources[i], size);
                for (uint32_t i = 0; i < kPackets; ++i)
                    memcpy(&parsed[i], copy.data() + 32 * i, size);
                benchmark::ClobberMemory();
            });
    }
    state.counters["ns_per_packet"] = turns.Ours() * 1e9 / kPackets;
    state.counters["memcpy_ns_per_packet"] = turns.Reference() * 1e9 / kPackets;
    state.counters["ratio"] = turns.Ours() / turns.Reference();
}

void BM_PingWriteAndParse(benchmark::State& state)
{
    const PingPacket ping = {{kPacketPing, 9, 0x1234, 2, 5}, 1000, 900, 5, 0, 0, 0x5678};
    RunPackets(state, ping, kPingPacketSize, WritePingPacket, ParsePingPacket);
}

void BM_ConnectWriteAndParse(benchmark::State& state)
{
    ConnectRequest request = {};
    request.header = {kPacketConnect, 1, 0x1234, 2, 0};
    // Fills the two words through the pointers, so it has to run before RunPackets copies request
    // into its sources.
    ConnectWordsForSender(kProtocolCurrent, GetLibraryVersion(), 0xAD5679DBu, &request.versionWord, &request.checksumWord);
    RunPackets(state, request, kConnectPacketSize, WriteConnectRequest, ParseConnectRequest);
}

void BM_DisconnectWriteAndParse(benchmark::State& state)
{
    const DisconnectPacket disconnect = {{kPacketDisconnect, 0, 0x1234, 2, 5}, VersionForProtocolKind(kProtocolCurrent), 0};
    RunPackets(state, disconnect, kDisconnectPacketSize, WriteDisconnectPacket, ParseDisconnectPacket);
}
} // namespace

BENCHMARK(BM_TimerWheelAgainstPriorityQueue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PacketWindowAgainstBitset)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReceivedIdRingAgainstBitset)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PingWriteAndParse);
BENCHMARK(BM_ConnectWriteAndParse);
BENCHMARK(BM_DisconnectWriteAndParse);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Ratios are our time over the reference's: 20 ns against 50 ns is 0.4 and meets the goal of
    // 0.5, while the window goals of 1.2 allow a fifth more time than the bitset.
    reporter.CounterTimeRatio("BM_TimerWheelAgainstPriorityQueue", "ratio", "std::priority_queue (1M cycles, medians)", TimeGoal::AtMost(0.5));
    reporter.CounterTimeRatio("BM_PacketWindowAgainstBitset", "ratio", "a 512-bit std::bitset shift (10M ids, medians)", TimeGoal::AtMost(1.2));
    reporter.CounterTimeRatio("BM_ReceivedIdRingAgainstBitset", "ratio", "a 512-bit std::bitset shift (10M ids, medians)", TimeGoal::AtMost(1.2));
    for (const char* run : {"BM_PingWriteAndParse", "BM_ConnectWriteAndParse", "BM_DisconnectWriteAndParse"})
        reporter.CounterTimeRatio(run, "ratio", "memcpy of the same bytes (write and parse, medians)",
                                  TimeGoal::None("reported: ns per packet in the run's counters"));
    benchmark::Shutdown();
    return 0;
}
