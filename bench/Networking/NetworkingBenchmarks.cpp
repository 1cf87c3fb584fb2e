// Legacy networking: delta packing of transforms against writing the same values raw, the bit
// stream's byte-aligned writes against memcpy, a remote procedure call round trip between two
// network managers on loopback against a raw UDP round trip, and the network manager's frame with 32
// connected players and no traffic, and a state-send pass over 1000 network views observing
// transforms, unchanged and all moving, against writing the same values raw.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <vector>
#include "Modules/Networking/NetworkManager.h"
#include "Modules/Networking/NetworkMessages.h"
#include "Modules/Networking/NetworkView.h"
#include "Modules/Networking/RakLite/BitStream.h"
#include "Modules/Networking/RakLite/RakPeer.h"
#include "Modules/Networking/StatePacker.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Testing/Objects/SceneBuilding.h"
#include "bench/BenchRatioReporter.h"
#include "bench/Transport/LoopbackRoundTrip.h"

namespace
{
// The transform and byte-copy benchmarks each time one kind of writer over a fixed amount of data,
// and main divides their times by benchmark name once the run is over. The networking benchmarks
// build both ends of a connection in this process and move it along by calling the managers' frame
// and draining the peers in loops, with deadlines so that a failed connection ends in an error
// instead of a hang. The remote call benchmark is the exception to the pairing: it measures its
// own raw baseline and hands main the ratio through a counter. Setup such as connecting, joining
// and sending first states happens ahead of the timed work.
constexpr int kTransforms = 1000;
constexpr int kValuesPerTransform = 10;  // position 3, rotation 4, scale 3

struct TransformState
{
    Vector3f position;
    Quaternionf rotation;
    Vector3f scale;
};

// Gives the delta and raw writers identical, repeatable input. State 3, for example, has position
// (3, 1, -3), no rotation and unit scale.
std::vector<TransformState> MakeStates()
{
    std::vector<TransformState> states(kTransforms);
    for (int i = 0; i < kTransforms; ++i)
        states[size_t(i)] = {{float(i), 1.0f, -float(i)}, {0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f}};
    return states;
}

// Deltas are taken against the buffer left by an earlier pass, so the fields have to be packed in
// the same order in every pass, and the callers have to walk the states in the same order too.
void Pack(StatePacker& packer, TransformState& state)
{
    packer.Serialize(state.position, 0.00001f);
    packer.Serialize(state.rotation, 0.0001f);
    packer.Serialize(state.scale, 0.00001f);
}

// One update of 1000 transforms, 5 % of them moved since the previous update, in delta mode.
void BM_DeltaPack1000Transforms(benchmark::State& state)
{
    std::vector<TransformState> states = MakeStates();
    raklite::BitStream stream;
    // One buffer holds the state the deltas are taken against while the other receives the state
    // being packed; they trade places after each update.
    dynamic_array<uint8_t> previous(kMemNetwork), next(kMemNetwork);
    {
        // With no earlier state to compare with, this pass only fills the previous buffer, so that
        // the first timed update already has something to take a delta against.
        StatePacker initial(stream, &previous, nullptr, 0, false);
        for (TransformState& s : states)
            Pack(initial, s);
    }
    uint32_t bits = 0;
    int frame = 0;
    for (auto _ : state)
    {
        ++frame;
        // A step of 20 touches 50 of the 1000 states, which is the 5 %. Only y is written, so at
        // most 50 of the 10,000 values differ from the previous update.
        for (int i = 0; i < kTransforms; i += 20)
            states[size_t(i)].position.y = float(frame);
        // Rewinding the stream for each update makes BitsUsed below the size of one update and not
        // a running total.
        stream.Reset();
        StatePacker packer(stream, &next, previous.data(), int32_t(previous.size()), false);
        for (TransformState& s : states)
            Pack(packer, s);
        bits = stream.BitsUsed();
        // The state just packed becomes the baseline of the next update. Without the swap, every
        // delta would be taken against the initial states.
        previous.swap(next);
        benchmark::DoNotOptimize(stream.Data());
    }
    state.counters["bits_per_update"] = bits;
    // 1000 transforms of 10 floats at 32 bits each give 320,000 bits, the size to hold
    // bits_per_update against.
    state.counters["raw_bits_per_update"] = double(kTransforms * kValuesPerTransform * 32);
    state.SetItemsProcessed(int64_t(state.iterations()) * kTransforms * kValuesPerTransform);
}

// The same values written raw by a plain bit writer.
void BM_RawWrite1000Transforms(benchmark::State& state)
{
    std::vector<TransformState> states = MakeStates();
    raklite::BitStream stream;
    for (auto _ : state)
    {
        stream.Reset();
        for (const TransformState& s : states)
        {
            // The components are read as consecutive floats starting at x, so this relies on the
            // vector and quaternion types storing them in order with nothing in between.
            const float* values = &s.position.x;
            for (int v = 0; v < 3; ++v)
                stream.WriteFloat(values[v]);
            values = &s.rotation.x;
            for (int v = 0; v < 4; ++v)
                stream.WriteFloat(values[v]);
            values = &s.scale.x;
            for (int v = 0; v < 3; ++v)
                stream.WriteFloat(values[v]);
        }
        benchmark::DoNotOptimize(stream.Data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTransforms * kValuesPerTransform);
}

constexpr size_t kBlock = 64 * 1024;

// After the reset each write is a whole 256 bytes, so the stream position stays on a byte boundary
// throughout. One iteration makes 65,536 / 256 = 256 writes, the same split as the memcpy
// baseline.
void BM_BitStreamAlignedWrites(benchmark::State& state)
{
    std::vector<uint8_t> source(kBlock, 7);
    raklite::BitStream stream;
    for (auto _ : state)
    {
        stream.Reset();
        for (size_t at = 0; at < kBlock; at += 256)
            stream.WriteBytes(source.data() + at, 256);
        benchmark::DoNotOptimize(stream.Data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBlock));
}

void BM_MemcpyWrites(benchmark::State& state)
{
    std::vector<uint8_t> source(kBlock, 7), target(kBlock);
    for (auto _ : state)
    {
        for (size_t at = 0; at < kBlock; at += 256)
            memcpy(target.data() + at, source.data() + at, 256);
        benchmark::DoNotOptimize(target.data());
        // Makes the compiler treat the target's contents as observed, so it can't drop the copies
        // as dead stores.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBlock));
}

// User data for the two call handlers, one instance per side. The server's handler uses peer to
// answer, and the client's handler uses received to count answers. The handlers get it as a raw
// pointer, so it has to outlive the pumping of its manager.
struct Echo
{
    raklite::RakPeer* peer;
    raklite::SystemAddress replyTo;
    int received = 0;
};

// Runs on the server inside its NetworkUpdate. It copies the argument bits into a new stream and
// sends them to the caller alone, under the name the client registered CountCall for.
void EchoCall(const raklite::RPCParameters& parameters)
{
    Echo& echo = *static_cast<Echo*>(parameters.userData);
    raklite::BitStream bits;
    bits.WriteBits(parameters.input, parameters.numberOfBitsOfData, false);
    (void)echo.peer->RPC("Pong", bits, raklite::kHighPriority, raklite::kReliableOrdered, 0, parameters.sender, false, true, 0);
}

// Runs on the client inside its NetworkUpdate; the change in the count is what ends the wait for a
// round trip.
void CountCall(const raklite::RPCParameters& parameters)
{
    ++static_cast<Echo*>(parameters.userData)->received;
}

constexpr int kRoundTrips = 1000;

// A call with 64 bits of arguments and its answer, reliable and ordered, between a server and a
// client network manager: each arrives through its manager's frame and dispatch.
void BM_RPCRoundTrip(benchmark::State& state)
{
    testclasses::EnsureObjectModel();
    double oursMedian = 0.0, rawMedian = 0.0;
    for (auto _ : state)
    {
        // Measured before the managers exist, so their sockets and frames can't disturb the
        // baseline, and with the same number of trips as the calls below.
        rawMedian = RawUdpRoundTripSeconds(kRoundTrips);
        NetworkManager* server = NewObject<NetworkManager>();
        NetworkManager* client = NewObject<NetworkManager>();
        server->Reset();
        client->Reset();
        Echo serverEcho{&server->GetPeer(), {}}, clientEcho{&client->GetPeer(), {}};
        server->GetPeer().RegisterAsRemoteProcedureCall("Ping", &EchoCall, &serverEcho);
        client->GetPeer().RegisterAsRemoteProcedureCall("Pong", &CountCall, &clientEcho);
        // The port is read back from the server's peer, so the server has to be started first; the
        // && also skips connecting when the start failed.
        bool connected = server->InitializeServer(4, 0, false) == 0 &&
                         client->ConnectToSingleIP("127.0.0.1", server->GetPeer().GetInternalID().port, 0, "") == 0;
        const double until = LoopbackNow() + 5.0;
        // Neither manager advances by itself here, so both are pumped in turn until the client
        // reports its role or five seconds pass. A failed start skips the loop and falls into the
        // error below.
        while (connected && !client->IsClient() && LoopbackNow() < until)
        {
            server->NetworkUpdate();
            client->NetworkUpdate();
        }
        if (!client->IsClient())
        {
            state.SkipWithError("the client was not set up");
            return;
        }
        std::vector<double> trips;
        raklite::BitStream arguments;
        arguments.WriteU64(0x0123456789ABCDEFull);
        const raklite::SystemAddress serverAddress = client->GetServerAddress();
        for (int i = 0; i < kRoundTrips; ++i)
        {
            const int before = clientEcho.received;
            const double start = LoopbackNow();
            (void)client->GetPeer().RPC("Ping", arguments, raklite::kHighPriority, raklite::kReliableOrdered, 0, serverAddress, false, true, 0);
            // The answer needs a server frame to receive and echo the call and a client frame to
            // dispatch it. A trip that gets no answer gives up after a second and is still
            // recorded, which a median over 1000 trips hardly notices.
            while (clientEcho.received == before && LoopbackNow() - start < 1.0)
            {
                server->NetworkUpdate();
                client->NetworkUpdate();
            }
            trips.push_back(LoopbackNow() - start);
        }
        client->Disconnect(0, true);
        server->Disconnect(0, true);
        DestroySingleObject(client);
        DestroySingleObject(server);
        oursMedian = BenchMedian(trips);
    }
    state.counters["round_trip_us"] = oursMedian * 1e6;
    state.counters["raw_round_trip_us"] = rawMedian * 1e6;
    // Main picks this counter up by name. A median of 60 us against a raw 20 us gives 3.0, within
    // its goal of 4.0; a zero baseline gives 0 instead of a division by zero.
    state.counters["ratio"] = rawMedian > 0.0 ? oursMedian / rawMedian : 0.0;
}

// The manager's frame on a server with 32 connected players and no traffic.
void BM_ManagerFrame32Players(benchmark::State& state)
{
    testclasses::EnsureObjectModel();
    NetworkManager* server = NewObject<NetworkManager>();
    server->Reset();
    if (server->InitializeServer(32, 0, false) != 0)
    {
        state.SkipWithError("the server did not start");
        return;
    }
    const uint16_t port = server->GetPeer().GetInternalID().port;
    // The players are bare peers without managers, which keeps client-side frame work out of the
    // picture. They stay alive through the timed loop so that the server keeps its 32 connections.
    std::vector<std::unique_ptr<raklite::RakPeer>> clients;
    for (int i = 0; i < 32; ++i)
    {
        clients.emplace_back(new raklite::RakPeer());
        (void)clients.back()->Startup(1, 0);
        (void)clients.back()->Connect("127.0.0.1", port, nullptr, 0);
    }
    const double until = LoopbackNow() + 10.0;
    while (server->GetPeer().NumberOfConnections() < 32 && LoopbackNow() < until)
    {
        server->NetworkUpdate();
        // Connecting needs both sides: the server's frame takes in the requests, while each client
        // empties its queue and gives every packet back to the peer that produced it.
        for (auto& client : clients)
            while (raklite::Packet* packet = client->Receive())
                client->DeallocatePacket(packet);
    }
    if (server->GetPeer().NumberOfConnections() < 32)
    {
        state.SkipWithError("not every player connected");
        return;
    }
    for (auto _ : state)
        server->NetworkUpdate();
    clients.clear();
    server->Disconnect(0, true);
    DestroySingleObject(server);
}

// A server with one joined player and 1000 views observing transforms, whose initial states have
// been sent; each pass sends the views' updates (arg 1: every transform moved, 0: none).
void BM_StateSendPass1000Views(benchmark::State& state)
{
    testclasses::EnsureObjectModel();
    const bool moving = state.range(0) != 0;
    NetworkManager* server = NewObject<NetworkManager>();
    server->Reset();
    // Remembered so that the context can be put back at the end.
    Object* previousManager = GetManagerFromContext(kNetworkManagerSlot);
    SetManagerInContext(kNetworkManagerSlot, server);
    server->SetSendRate(0.0f);
    if (server->InitializeServer(4, 0, false) != 0)
    {
        state.SkipWithError("the server did not start");
        return;
    }
    const uint16_t port = server->GetPeer().GetInternalID().port;
    raklite::RakPeer client;
    (void)client.Startup(1, 0);
    (void)client.Connect("127.0.0.1", port, nullptr, 0);
    // Advances the server by one frame and discards whatever has reached the client, keeping its
    // queue from growing.
    const auto drain = [&] {
        server->NetworkUpdate();
        while (raklite::Packet* packet = client.Receive())
            client.DeallocatePacket(packet);
    };
    double until = LoopbackNow() + 10.0;
    while (server->GetPeer().NumberOfConnections() < 1 && LoopbackNow() < until)
        drain();
    raklite::SystemAddress serverAddress;
    (void)serverAddress.SetFromText("127.0.0.1", port);
    // A connection alone doesn't make a player. The bare peer has no manager to introduce it, so
    // the init message is written by hand, after the connection is up, and the loop below waits
    // for the server to list the player.
    raklite::BitStream init;
    WriteClientInit(init);
    (void)client.Send(init, raklite::kHighPriority, raklite::kReliableOrdered, 0, serverAddress, false);
    until = LoopbackNow() + 10.0;
    while (server->GetPlayers().empty() && LoopbackNow() < until)
        drain();
    if (server->GetPlayers().empty())
    {
        state.SkipWithError("the player did not join");
        return;
    }
    std::vector<GameObject*> objects;
    std::vector<Transform*> transforms;
    for (int i = 0; i < kTransforms; ++i)
    {
        GameObject& go = MakeTestGameObject("View", Vector3f(float(i), 0, 0), {NetworkView::GetTypeStatic()});
        go.QueryComponent<NetworkView>()->SetViewID(server->AllocateViewID());
        objects.push_back(&go);
        transforms.push_back(go.QueryTransform());
    }
    // Sends the initial states outside the timing, so the loop measures updates only.
    server->SendStatePass();
    drain();
    int frame = 0;
    for (auto _ : state)
    {
        ++frame;
        // y follows the frame number, so each pass gives every transform a new position. Setting
        // the positions is part of the measured time.
        if (moving)
            for (int i = 0; i < kTransforms; ++i)
                transforms[size_t(i)]->SetLocalPosition(Vector3f(float(i), float(frame), 0));
        server->SendStatePass();
        // Delivery is kept out of the measurement but still has to happen between passes, or
        // unsent and unread traffic would pile up.
        state.PauseTiming();
        drain();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTransforms);
    for (GameObject* go : objects)
        DestroyObjectChecked(go, true);
    client.Shutdown(0);
    server->Disconnect(0, true);
    // The old manager goes back before the server is destroyed, so the context never points at a
    // dead object.
    SetManagerInContext(kNetworkManagerSlot, previousManager);
    DestroySingleObject(server);
}

// The same positions and rotations written raw into a buffer.
void BM_RawWrite1000Poses(benchmark::State& state)
{
    std::vector<TransformState> states = MakeStates();
    // Seven floats per pose, three for position and four for rotation, so 7000 floats in all;
    // scale is left out.
    std::vector<float> buffer(size_t(kTransforms) * 7);
    int frame = 0;
    for (auto _ : state)
    {
        ++frame;
        float* out = buffer.data();
        for (TransformState& s : states)
        {
            s.position.y = float(frame);
            std::memcpy(out, &s.position.x, sizeof(float) * 3);
            std::memcpy(out + 3, &s.rotation.x, sizeof(float) * 4);
            out += 7;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTransforms);
}
} // namespace

BENCHMARK(BM_DeltaPack1000Transforms)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawWrite1000Transforms)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BitStreamAlignedWrites)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyWrites)->Unit(benchmark::kMicrosecond);
// Real time is used because a round trip includes waiting on the sockets, which CPU time would not
// fully count. It also adds the "/real_time" suffix that main looks up.
BENCHMARK(BM_RPCRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ManagerFrame32Players)->Unit(benchmark::kMicrosecond);
// The argument becomes part of the name, so "/1" is the moving case and "/0" the unchanged one.
BENCHMARK(BM_StateSendPass1000Views)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawWrite1000Poses)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    // The ratios below look up results by name, so the run has to pass through this reporter
    // first.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_DeltaPack1000Transforms", "BM_RawWrite1000Transforms", TimeGoal::AtMost(2.0));
    reporter.Bandwidth("BM_BitStreamAlignedWrites", "BM_MemcpyWrites", FractionGoal::None("reported: byte-aligned bit stream writes against memcpy"));
    reporter.CounterTimeRatio("BM_RPCRoundTrip/real_time", "ratio", "a raw UDP sendto/recvfrom round trip on loopback (1000, medians)",
                              TimeGoal::AtMost(4.0));
    reporter.TimeRatio("BM_StateSendPass1000Views/1", "BM_RawWrite1000Poses", TimeGoal::AtMost(2.0));
    // Compares the benchmark with itself: if a pass with everything moving takes 500 us, an
    // unchanged one may take at most 100 us.
    reporter.TimeRatio("BM_StateSendPass1000Views/0", "BM_StateSendPass1000Views/1", TimeGoal::AtMost(0.2));
    benchmark::Shutdown();
    return 0;
}
