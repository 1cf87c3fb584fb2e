// The transport through its script calls against the same traffic through the native manager in
// the same run: a script loop sends a batch of 64-byte messages from one host and, once the batch
// has arrived (untimed wait), takes it on the other (goal: at most 1.3x the CPU time per message
// of the C++ loop).
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>
#include "Modules/NetworkSockets/Socket.h"
#include "Modules/NetworkSockets/SocketAddress.h"
#include "Modules/VIVERE/Bindings/TransportBindings.h"
#include "Modules/VIVERE/TransportGlobal.h"
#include "Modules/VIVERE/TransportHost.h"
#include "Modules/VIVERE/TransportManager.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Threads/ThreadId.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// Moves batches of messages across one loopback connection, once from a managed script loop and
// once from a C++ loop, and compares the CPU time of the two. Both use the same hosts and
// connection, set up on first use by a shared domain that also starts the Mono runtime. Each
// iteration sends a full batch, waits with the clock stopped until it is queued at the receiver,
// then takes it all. A batch must be drained completely before the next one, since the wait looks
// only at the queue's length.
const int32_t kBatchSize = 256;

struct TransportBenchDomain
{
    // Stays null when any part of the setup fails, which makes the script benchmark skip itself.
    ScriptingClassPtr loop = nullptr;
    TransportManager* manager = nullptr;
    int32_t sender = -1;
    int32_t receiver = -1;
    uint16_t connection = 0;

    // Starts the runtime, finds the script class, then connects two hosts on the loopback. An
    // early return leaves the remaining fields at their defaults, which the benchmarks test before
    // using them.
    TransportBenchDomain()
    {
        setenv("TOVAN_MONO_TEST_DATA", TOVAN_MONO_BENCH_DATA, 1);
        SetMainThreadId();
        GetMemoryManager().InitializeMainThread();
        std::vector<std::string> names = {"TovanEngine.dll", "TovanEngine.CoreModule.dll"};
        // Assemblies are found by position, so unused slots get placeholder names. With two names
        // already in the list, i equals the index: the transport module lands at 23 and the script
        // assembly, added after 44, at 45.
        for (int i = 2; i <= 44; ++i)
            names.push_back(i == 23 ? "TovanEngine.VIVEREModule.dll" : "Absent" + std::to_string(i) + ".dll");
        names.push_back("TransportBenchScripts.dll");
        std::vector<const char*> pointers;
        // The pointers refer to the strings inside names, so names must not change from here until
        // the manager has started.
        for (const std::string& name : names)
            pointers.push_back(name.c_str());
        MonoManager* mono = StartTestMonoManager(TOVAN_MONO_BENCH_DATA, pointers.data(), int(pointers.size()));
        if (mono == nullptr)
            return;
        // The native functions behind the script calls are registered before any script method can
        // run.
        RegisterNetworkTransportInternalCalls();
        RegisterTransportConfigInternalCalls();
        mono->ReloadAssembly();
        // Guards the indexing below: the script assembly's image exists only if the list is longer
        // than its index.
        if (mono->GetAssemblyImages().size() <= size_t(kFirstUserAssemblyIndex))
            return;
        loop = FindScriptingClassInImage(mono->GetAssemblyImages()[kFirstUserAssemblyIndex], "TransportBench", "MessageLoop");
        NetworkTransport::Init(nullptr);
        manager = NetworkTransport::GetTransportManager();
        // A rate far above the loop's, so the batches are never held back by the bandwidth bucket.
        ConnectionConfig config;
        (void)AddChannel(config, kQosReliable);
        (void)SetInitialBandwidth(config, 100000000);
        receiver = manager->AddHost(HostTopology(config, 2), "127.0.0.1", 0);
        sender = manager->AddHost(HostTopology(config, 2), "127.0.0.1", 0);
        uint8_t error = 0;
        const int port = GetSocketLocalPort(manager->ActiveHost(receiver)->socket->GetDescriptor());
        connection = manager->Connect(sender, "127.0.0.1", port, 0, &error);
        int connects = 0;
        // Each end reports one connect event. Up to 20,000 sleeps of 1 ms give about 20 seconds.
        // Taking both events here also keeps them out of the receive loops, which expect nothing
        // but data.
        for (int waited = 0; waited < 20000 && connects < 2; ++waited)
        {
            int32_t host = -1, received = 0;
            uint16_t id = 0;
            uint8_t channel = 0, buffer[64];
            if (manager->Receive(&host, &id, &channel, buffer, sizeof(buffer), &received, &error) == TransportEventKind::kConnect)
                ++connects;
            else
                usleep(1000);
        }
        if (connects < 2)
            loop = nullptr;
    }
};

TransportBenchDomain& Domain()
{
    // Created once and never destroyed. The library calls a benchmark function several times while
    // it settles the iteration count, and both benchmarks need the same runtime and connection.
    static TransportBenchDomain* s_Domain = new TransportBenchDomain();
    return *s_Domain;
}

// Waits, untimed, until the whole batch is queued on the receiving host, so the timed receive
// calls find every message there.
bool WaitForQueuedBatch(benchmark::State& state, TransportBenchDomain& domain)
{
    // Sleeping and polling are not part of the cost being compared. At 50 microseconds a sleep,
    // 200,000 tries give up after roughly 10 seconds; the clock is resumed in that case too.
    state.PauseTiming();
    uint8_t error = 0;
    bool arrived = false;
    for (int waited = 0; waited < 200000 && !arrived; ++waited)
    {
        arrived = domain.manager->GetIncomingMessageQueueSize(domain.receiver, &error) >= kBatchSize;
        if (!arrived)
            usleep(50);
    }
    state.ResumeTiming();
    return arrived;
}

// The script methods return a boxed int. No object gives -1, which can never equal the batch size
// and so counts as a failure.
int32_t ScriptAnswer(ScriptingObjectPtr answer)
{
    return answer != nullptr ? *static_cast<int32_t*>(UnboxScriptingObject(answer)) : -1;
}

void BM_ScriptTransportMessages(benchmark::State& state)
{
    TransportBenchDomain& domain = Domain();
    if (domain.loop == nullptr)
    {
        state.SkipWithError("the scripting runtime, the benchmark scripts or the loopback connection are missing");
        return;
    }
    // The runtime takes value arguments by address, so these locals must outlive the loop. The
    // 16-bit connection id is widened because the callee reads a full int from its address.
    int32_t sender = domain.sender, connection = domain.connection, receiver = domain.receiver, count = kBatchSize;
    void* sendArguments[] = {&sender, &connection, &count};
    void* receiveArguments[] = {&receiver, &count};
    for (auto _ : state)
    {
        const bool sent = ScriptAnswer(InvokeStaticMethod(domain.loop, "Send", sendArguments)) == kBatchSize;
        // The order of the conditions keeps the steps apart: no waiting unless all 256 messages
        // were accepted, no receiving unless all have arrived.
        if (!sent || !WaitForQueuedBatch(state, domain) || ScriptAnswer(InvokeStaticMethod(domain.loop, "Receive", receiveArguments)) != kBatchSize)
        {
            state.SkipWithError("messages were refused or lost");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatchSize);
}

void BM_NativeTransportMessages(benchmark::State& state)
{
    TransportBenchDomain& domain = Domain();
    if (domain.manager == nullptr || domain.connection == 0)
    {
        state.SkipWithError("the loopback connection is missing");
        return;
    }
    TransportManager& manager = *domain.manager;
    uint8_t message[64] = {};
    std::vector<uint8_t> buffer(1500);
    for (auto _ : state)
    {
        uint8_t error = 0;
        int32_t sent = 0, received = 0;
        for (int32_t i = 0; i < kBatchSize; ++i)
            sent += manager.Send(domain.sender, domain.connection, 0, message, sizeof(message), &error) ? 1 : 0;
        // A refused send skips the wait, which could otherwise only run to its limit.
        const bool arrived = sent == kBatchSize && WaitForQueuedBatch(state, domain);
        // One call for each message expected, with no retry: an empty answer leaves received short
        // of 256 and the run ends with an error.
        for (int32_t i = 0; i < kBatchSize; ++i)
        {
            uint16_t from = 0;
            uint8_t channel = 0;
            int32_t size = 0;
            if (manager.ReceiveFromHost(domain.receiver, &from, &channel, buffer.data(), int32_t(buffer.size()), &size, &error) ==
                TransportEventKind::kData)
                ++received;
        }
        if (!arrived || received != kBatchSize)
        {
            state.SkipWithError("messages were refused or lost");
            return;
        }
    }
    // Counts messages rather than batches, so the reported rate is per message; 10 iterations make
    // 2,560 items.
    state.SetItemsProcessed(state.iterations() * kBatchSize);
}

// Alternating runs share the machine's disturbances alike; the fastest of each counts.
BENCHMARK(BM_ScriptTransportMessages)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NativeTransportMessages)->Unit(benchmark::kMicrosecond);
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Compares CPU time rather than elapsed time, so time spent off the processor does not count
    // towards either loop.
    BenchRatioReporter reporter(BenchClock::kCpu);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The script's time is divided by the native one: 130 microseconds a batch against 100 is just
    // at the limit.
    reporter.TimeRatio("BM_ScriptTransportMessages", "BM_NativeTransportMessages", TimeGoal::AtMost(1.3));
    benchmark::Shutdown();
    return 0;
}
