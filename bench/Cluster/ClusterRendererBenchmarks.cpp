// The cluster's frame lock-step and its frame state. A master on an empty scene synchronises
// frames with 1 and 3 slave processes on 127.0.0.1 (this program started again with --slave, each
// taking every frame state and acknowledging it at once); its time per frame in SynchronizeFrame
// is compared with a raw UDP sendto/recvfrom round trip on loopback measured in the same run.
// The frame state's write and read are timed on the same managers. (The frame's median over a
// long run includes the wait for the connection's bandwidth once its first burst is spent; the
// counter first_100_ms_per_frame shows the exchange alone.)
#include <algorithm>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include "Modules/ClusterRenderer/ClusterFrameSerializer.h"
#include "Modules/ClusterRenderer/ClusterNode.h"
#include "Modules/ClusterRenderer/ClusterSocket.h"
#include "Modules/ClusterRenderer/Tests/FrameStateManagers.h"
#include "Modules/NetworkSockets/Socket.h"
#include "Modules/NetworkSockets/SocketAddress.h"
#include "Modules/VIVERE/TransportHost.h"
#include "Modules/VIVERE/TransportManager.h"
#include "bench/BenchRatioReporter.h"
#include "bench/Transport/LoopbackRoundTrip.h"

extern char** environ;

namespace
{
const char kLocalAddress[] = "127.0.0.1:0";
const int32_t kSlaveWaitMs = 5000;
const int32_t kAckTimeoutMs = 5000;

// A slave endpoint of its own process: takes every frame and acknowledges it, until the master
// has been silent for its wait.
int RunSlave(const char* masterAddress)
{
    ClusterSubscriber slave(masterAddress, kLocalAddress, {});
    slave.Subscribe();
    if (!slave.WaitForStart())
        return 1;
    dynamic_array<uint8_t> frame(kMemTempAlloc);
    while (slave.ReceiveSyncData(frame, kSlaveWaitMs))
        slave.SendAck();
    return 0;
}

void EnsureManagers()
{
    static bool done = false;
    if (!done)
        (void)clustertests::CreateFrameStateManagers();
    done = true;
}

std::string MasterAddress(ClusterPublisher& publisher)
{
    TransportHost* host = publisher.Transport().ActiveHost(publisher.HostId());
    return "127.0.0.1:" + std::to_string(host != nullptr ? GetSocketLocalPort(host->socket->GetDescriptor()) : 0);
}

// The slave processes of one benchmark, stopped by their ids when it ends.
class SlaveProcesses
{
public:
    SlaveProcesses(int count, const std::string& address)
    {
        std::string self = "/proc/self/exe", flag = "--slave", target = address;
        char* argv[] = {self.data(), flag.data(), target.data(), nullptr};
        for (int i = 0; i < count; ++i)
        {
            pid_t pid = -1;
            if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, environ) == 0)
                m_Pids.push_back(pid);
        }
    }
    ~SlaveProcesses()
    {
        for (pid_t pid : m_Pids)
        {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    size_t Count() const { return m_Pids.size(); }

private:
    std::vector<pid_t> m_Pids;
};

void BM_SynchronizeFrame(benchmark::State& state)
{
    EnsureManagers();
    const int32_t slaves = int32_t(state.range(0));
    ClusterPublisher* publisher = new ClusterPublisher(kLocalAddress, slaves, {});
    ClusterMasterNode master(publisher, new ClusterFrameSerializer(), slaves, kAckTimeoutMs);
    SlaveProcesses processes(slaves, MasterAddress(*publisher));
    if (processes.Count() != size_t(slaves))
    {
        state.SkipWithError("the slave processes could not be started");
        return;
    }
    // The first frame is the start handshake: it waits for every slave to connect.
    master.SynchronizeFrame();
    std::vector<double> frames;
    for (auto _ : state)
    {
        const double start = LoopbackNow();
        master.SynchronizeFrame();
        frames.push_back(LoopbackNow() - start);
    }
    const double frame = BenchMedian(frames);
    // The connection's bandwidth bucket starts full: the first frames show the exchange alone,
    // the rest the steady rate the transport's default bandwidth allows for this frame size.
    const size_t first = std::min<size_t>(frames.size(), 100);
    state.counters["first_100_ms_per_frame"] = BenchMedian(std::vector<double>(frames.begin(), frames.begin() + ptrdiff_t(first))) * 1000.0;
    const double roundTrip = RawUdpRoundTripSeconds(1000);
    state.counters["ms_per_frame"] = frame * 1000.0;
    state.counters["udp_round_trip_ms"] = roundTrip * 1000.0;
    state.counters["ratio"] = roundTrip > 0.0 ? frame / roundTrip : 0.0;
    state.counters["first_100_ratio"] = roundTrip > 0.0 ? state.counters["first_100_ms_per_frame"] / 1000.0 / roundTrip : 0.0;
    state.counters["slaves_left"] = double(publisher->Connections().size());
}
BENCHMARK(BM_SynchronizeFrame)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteFrameState(benchmark::State& state)
{
    EnsureManagers();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    for (auto _ : state)
    {
        ClusterFrameSerializer().WriteFrameState(bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_WriteFrameState)->Unit(benchmark::kMicrosecond);

void BM_ReadFrameState(benchmark::State& state)
{
    EnsureManagers();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ClusterFrameSerializer().WriteFrameState(bytes);
    for (auto _ : state)
        benchmark::DoNotOptimize(ClusterFrameSerializer().ReadFrameState(bytes));
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_ReadFrameState)->Unit(benchmark::kMicrosecond);
}

int main(int argc, char** argv)
{
    if (argc == 3 && strcmp(argv[1], "--slave") == 0)
        return RunSlave(argv[2]);
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* run : {"BM_SynchronizeFrame/1/real_time", "BM_SynchronizeFrame/3/real_time"})
        for (const char* counter : {"ratio", "first_100_ratio"})
            reporter.CounterTimeRatio(run, counter, "a raw UDP sendto/recvfrom round trip on loopback (medians)", TimeGoal::AtMost(4.0),
                                      std::string(run) + " " + counter);
    for (const char* name : {"BM_WriteFrameState", "BM_ReadFrameState"})
        // Fastest() is in the benchmark's own unit, microseconds here.
        if (reporter.Fastest(name) > 0.0)
            BenchRatioReporter::PrintAmountLine(name, reporter.Fastest(name), "us for a fresh engine's frame state", AmountGoal::None("reported"));
    benchmark::Shutdown();
    return 0;
}
