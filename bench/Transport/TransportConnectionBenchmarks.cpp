// Connections of the transport between two hosts on the loopback address, against plain UDP
// sendto/recvfrom round trips between two loopback sockets in the same run:
//   - connect-and-disconnect cycles: Connect, both kConnect events, Disconnect, both kDisconnect
//     events; each cycle takes two network round trips (request and acceptance ping, the answering
//     ping and the close) plus the hops through the reactor and the workers, so the reference is
//     two raw round trips;
//   - the CPU time the process spends with 100 idle connections for 10 s (pings only).
// ThreadAwakeTimeout is 1 ms here, so that queued datagrams are flushed at once.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <sys/resource.h>
#include <thread>
#include <vector>
#include "Modules/NetworkSockets/Socket.h"
#include "Modules/NetworkSockets/SocketAddress.h"
#include "Modules/VIVERE/TransportHost.h"
#include "Modules/VIVERE/TransportManager.h"
#include "bench/BenchRatioReporter.h"
#include "bench/Transport/LoopbackRoundTrip.h"

namespace
{
const int kCycles = 1000;
const int kIdleConnections = 100;
const double kIdleSeconds = 10.0;

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double CpuSeconds()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// Polls until `count` events of the kind arrived; false after 10 s.
bool AwaitEvents(TransportManager& manager, TransportEventKind kind, int count)
{
    const double deadline = Now() + 10.0;
    int seen = 0;
    while (seen < count && Now() < deadline)
    {
        int32_t host = -1;
        uint16_t connection = 0;
        uint8_t channel = 0;
        int32_t received = 0;
        uint8_t error = 0;
        uint8_t buffer[64];
        const TransportEventKind got = manager.Receive(&host, &connection, &channel, buffer, sizeof(buffer), &received, &error);
        if (got == kind)
            ++seen;
        else if (got == TransportEventKind::kNothing)
            std::this_thread::yield();
    }
    return seen == count;
}

int PortOf(TransportManager& manager, int32_t host)
{
    return GetSocketLocalPort(manager.ActiveHost(host)->socket->GetDescriptor());
}

GlobalConfig BenchConfig()
{
    GlobalConfig config;
    config.ThreadAwakeTimeout = 1;
    return config;
}

void BM_ConnectDisconnectCycles(benchmark::State& state)
{
    const GlobalConfig config = BenchConfig();
    double cycleMedian = 0.0;
    double rawMedian = 0.0;
    for (auto _ : state)
    {
        rawMedian = RawUdpRoundTripSeconds(kCycles);
        TransportManager manager(&config);
        const HostTopology topology(ConnectionConfig(), 1);
        const int32_t a = manager.AddHost(topology, "127.0.0.1", 0);
        const int32_t b = manager.AddHost(topology, "127.0.0.1", 0);
        const int port = PortOf(manager, a);
        std::vector<double> cycles;
        for (int i = 0; i < kCycles; ++i)
        {
            const double start = Now();
            uint8_t error = 0;
            const uint16_t id = manager.Connect(b, "127.0.0.1", port, 0, &error);
            if (id == 0 || !AwaitEvents(manager, TransportEventKind::kConnect, 2))
            {
                state.SkipWithError("a connection did not come up");
                return;
            }
            manager.Disconnect(b, id, &error);
            if (!AwaitEvents(manager, TransportEventKind::kDisconnect, 2))
            {
                state.SkipWithError("a connection did not close");
                return;
            }
            cycles.push_back(Now() - start);
        }
        cycleMedian = BenchMedian(cycles);
    }
    state.counters["cycle_us"] = cycleMedian * 1e6;
    state.counters["raw_round_trip_us"] = rawMedian * 1e6;
    state.counters["ratio"] = cycleMedian / (2.0 * rawMedian);
}

void BM_IdleConnectionsCpu(benchmark::State& state)
{
    const GlobalConfig config = BenchConfig();
    double cpuFraction = 0.0;
    for (auto _ : state)
    {
        GlobalConfig idle = config;
        idle.ThreadAwakeTimeout = 10;  // the default beat of an idle transport
        TransportManager manager(&idle);
        const HostTopology topology(ConnectionConfig(), kIdleConnections);
        const int32_t a = manager.AddHost(topology, "127.0.0.1", 0);
        const int32_t b = manager.AddHost(topology, "127.0.0.1", 0);
        const int port = PortOf(manager, a);
        for (int i = 0; i < kIdleConnections; ++i)
        {
            uint8_t error = 0;
            manager.Connect(b, "127.0.0.1", port, 0, &error);
        }
        if (!AwaitEvents(manager, TransportEventKind::kConnect, 2 * kIdleConnections))
        {
            state.SkipWithError("the connections did not come up");
            return;
        }
        const double cpuStart = CpuSeconds();
        const double start = Now();
        // The game's side polls once per 16 ms frame, as a player loop would.
        while (Now() - start < kIdleSeconds)
        {
            AwaitEvents(manager, TransportEventKind::kData, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        cpuFraction = (CpuSeconds() - cpuStart) / (Now() - start);
    }
    state.counters["idle_cpu_percent_of_one_core"] = cpuFraction * 100.0;
}
} // namespace

BENCHMARK(BM_ConnectDisconnectCycles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IdleConnectionsCpu)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.CounterTimeRatio("BM_ConnectDisconnectCycles/real_time", "ratio", "two raw UDP sendto/recvfrom round trips on loopback (1000 cycles, medians)",
                              TimeGoal::None("reported: a cycle is two round trips plus the reactor's flush beat and the worker hops"));
    // Idle CPU has no reference to divide by: it is printed as what it is.
    reporter.CounterAmount("BM_IdleConnectionsCpu/real_time", "idle_cpu_percent_of_one_core",
                           "% of one core with " + std::to_string(kIdleConnections) + " idle connections", AmountGoal::None("reported"));
    benchmark::Shutdown();
    return 0;
}
