// The kit's contract with its caller: command order and flushing, a full ring, commands without
// a worker thread, and the solver's golden output and convergence.
#include <gtest/gtest.h>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>
#include "External/GIKit/EnlightenUpdateManager.h"
#include "External/GIKit/Tests/GIKitTestScene.h"

using namespace Enlighten;
using gikittest::ArrayTexture;
using gikittest::MemorySystem;

namespace
{
struct OrderLog
{
    std::vector<int> executed;
    std::thread::id thread;
};

struct RecordCommand final : Command
{
    RecordCommand(OrderLog* l, int v) : log(l), value(v) {}
    void Execute() override
    {
        log->executed.push_back(value);
        log->thread = std::this_thread::get_id();
    }
    OrderLog* log;
    int value;
};

// Holds the command thread until the gate opens.
struct GateCommand final : Command
{
    explicit GateCommand(std::atomic<int>* g) : gate(g) {}
    void Execute() override
    {
        while (gate->load(std::memory_order_acquire) == 0)
            gate->wait(0, std::memory_order_acquire);
    }
    std::atomic<int>* gate;
};

struct PaddedCommand final : Command
{
    PaddedCommand(OrderLog* l, int v) : log(l), value(v) {}
    void Execute() override { log->executed.push_back(value); }
    OrderLog* log;
    int value;
    char padding[100] = {};
};

MultithreadCpuUpdateManager* MakeManager(bool worker, uint32_t ringSize = 1u << 16)
{
    UpdateManagerProperties properties;
    properties.useWorkerThread = worker;
    properties.commandRingSize = ringSize;
    return CreateMultithreadCpuUpdateManager(properties);
}
}  // namespace

TEST(GIKitCommands, QueuedCommandsRunInOrderOnTheCommandThreadAndFlushWaitsForTheLast)
{
    MultithreadCpuUpdateManager* manager = MakeManager(true);
    ASSERT_TRUE(manager->IsCommandQueued());
    OrderLog log;
    for (int i = 0; i < 10000; ++i)
        manager->EnqueueCommand<RecordCommand>(&log, i);
    manager->FlushCommands();
    ASSERT_EQ(log.executed.size(), 10000u);
    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ(log.executed[i], i);
    EXPECT_NE(log.thread, std::this_thread::get_id());
    manager->Release();
}

TEST(GIKitCommands, AFullRingBlocksTheProducerUntilTheWorkerFreesSpace)
{
    MultithreadCpuUpdateManager* manager = MakeManager(true, 512);
    std::atomic<int> gate{0};
    OrderLog log;
    manager->EnqueueCommand<GateCommand>(&gate);
    std::atomic<bool> producerDone{false};
    std::thread producer([&] {
        for (int i = 0; i < 50; ++i)
            manager->EnqueueCommand<PaddedCommand>(&log, i);
        producerDone.store(true);
    });
    // The ring holds only a few padded commands, so the producer must wait for the gate.
    while (manager->GetCommandRing()->GetFullWaitCount() == 0)
        std::this_thread::yield();
    EXPECT_FALSE(producerDone.load());
    gate.store(1, std::memory_order_release);
    gate.notify_all();
    producer.join();
    manager->FlushCommands();
    ASSERT_EQ(log.executed.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(log.executed[i], i);
    manager->Release();
}

TEST(GIKitCommands, WithoutAWorkerThreadCommandsRunAtOnceOnTheCaller)
{
    MultithreadCpuUpdateManager* manager = MakeManager(false);
    EXPECT_FALSE(manager->IsCommandQueued());
    OrderLog log;
    manager->EnqueueCommand<RecordCommand>(&log, 7);
    ASSERT_EQ(log.executed.size(), 1u);
    EXPECT_EQ(log.thread, std::this_thread::get_id());
    manager->FlushCommands();
    manager->Release();
}

// A manager with nothing registered solves nothing; its tick finishes at once, unless an earlier
// command still waits on the command thread, since the solve must follow it.
TEST(GIKitSolver, AnEmptyManagersTickFinishesAtOnceUnlessACommandIsStillQueued)
{
    MultithreadCpuUpdateManager* manager = MakeManager(true);
    manager->UpdateTick();
    EXPECT_FALSE(manager->IsUpdateRunning());

    std::atomic<int> gate{0};
    manager->EnqueueCommand<GateCommand>(&gate);
    manager->UpdateTick();
    EXPECT_TRUE(manager->IsUpdateRunning());
    gate.store(1, std::memory_order_release);
    gate.notify_all();
    manager->FlushCommands();
    EXPECT_FALSE(manager->IsUpdateRunning());
    // The flush answers from inside its own command; the ring's read position moves just after it.
    for (int spins = 0; spins < 10000000 && !manager->GetCommandRing()->IsDrained(); ++spins)
        std::this_thread::yield();
    ASSERT_TRUE(manager->GetCommandRing()->IsDrained());
    manager->UpdateTick();
    EXPECT_FALSE(manager->IsUpdateRunning());
    manager->Release();
}

TEST(GIKitSolver, OneEmissiveClusterWritesItsFormFactorShareAndConvergesOnTheSecondTick)
{
    MultithreadCpuUpdateManager* manager = MakeManager(false);
    Geo::GeoGuid guid{1, 2};
    MemorySystem scene(guid, 2, 1, {{{0, 0, 0}, {0, 1, 0}}}, {{0, 0, 0.5f}});
    scene.SetEmission(0, 1.0f, 0.5f, 0.25f);
    CpuSystem* system = manager->AllocateSystem(scene.Data());
    ASSERT_NE(system, nullptr);
    system->SetAlbedoEmissive(scene.albedo, scene.emissive, nullptr, scene.workspace, nullptr);
    int releases = 0;
    ArrayTexture* irradiance = new ArrayTexture(kTextureFormatRGB9E5, 2, 1, &releases);
    system->SetSystemSolutionSpace(manager->AllocateSystemSolutionSpace(scene.core, irradiance, nullptr));
    manager->EnqueueAddSystem(system);

    manager->UpdateTick();
    float rgb[3];
    DecodeRGB9E5(irradiance->Texel(0), rgb);
    // RGB9e5 keeps 9 bits below the shared exponent of the largest channel (2^-1 here).
    const float step = ldexpf(1.0f, -9);
    EXPECT_NEAR(rgb[0], 0.5f, step);
    EXPECT_NEAR(rgb[1], 0.25f, step);
    EXPECT_NEAR(rgb[2], 0.125f, step);
    DecodeRGB9E5(irradiance->Texel(1), rgb);
    EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 0.0f);
    EXPECT_FALSE(system->IsConverged());
    EXPECT_TRUE(system->GetSolutionSpace(0)->IsOutputUpdated(0));
    EXPECT_FALSE(system->GetSolutionSpace(0)->IsOutputUpdated(1));  // no directionality texture
    EXPECT_EQ(irradiance->begins, 1);
    EXPECT_EQ(irradiance->ends, 1);

    manager->UpdateTick();
    EXPECT_TRUE(system->IsConverged());
    manager->Release();
    EXPECT_EQ(releases, 1);  // the solution space went with its system
    delete irradiance;
}

TEST(GIKitSolver, ThreadedTicksCommitTheSolveOfTheTickBefore)
{
    UpdateManagerProperties properties;
    properties.irradianceFormat = kTextureFormatRGBM;
    MultithreadCpuUpdateManager* manager = CreateMultithreadCpuUpdateManager(properties);
    MemorySystem scene({3, 4}, 1, 1, {{{0, 0, 0}, {0, 1, 0}}}, {{0, 0, 1.0f}});
    scene.SetEmission(0, 2.0f, 1.0f, 0.0f);
    CpuSystem* system = manager->AllocateSystem(scene.Data());
    ASSERT_NE(system, nullptr);
    system->SetAlbedoEmissive(scene.albedo, scene.emissive, nullptr, scene.workspace, nullptr);
    int releases = 0;
    ArrayTexture* irradiance = new ArrayTexture(kTextureFormatRGBM, 1, 1, &releases);
    system->SetSystemSolutionSpace(manager->AllocateSystemSolutionSpace(scene.core, irradiance, nullptr));
    manager->EnqueueAddSystem(system);
    // The command thread waits at a gate, so the solve cannot have finished when the tick that
    // queued it looks for a finished one.
    std::atomic<int> gate{0};
    manager->EnqueueCommand<GateCommand>(&gate);
    manager->UpdateTick();
    EXPECT_EQ(irradiance->begins, 0);  // the first solve runs behind this tick
    gate.store(1, std::memory_order_release);
    gate.notify_all();
    manager->FlushCommands();
    // Held again: the tick commits the first solve and the second stays queued.
    std::atomic<int> secondGate{0};
    manager->EnqueueCommand<GateCommand>(&secondGate);
    manager->UpdateTick();
    EXPECT_EQ(irradiance->begins, 1);
    secondGate.store(1, std::memory_order_release);
    secondGate.notify_all();
    float rgb[3];
    DecodeRGBM(irradiance->Texel(0), rgb);
    // RGBM keeps 8 bits of the multiplier's range (8) per channel.
    EXPECT_NEAR(rgb[0], 2.0f, 8.0f / 255.0f);
    EXPECT_NEAR(rgb[1], 1.0f, 8.0f / 255.0f);
    EXPECT_NEAR(rgb[2], 0.0f, 8.0f / 255.0f);
    manager->Release();
    delete irradiance;
}

TEST(GIKitSolver, ALightOnAnAlbedoClusterAndTheEnvironmentAddUp)
{
    MultithreadCpuUpdateManager* manager = MakeManager(false);
    Geo::GeoGuid guid{5, 6};
    MemorySystem scene(guid, 1, 1, {{{0, 0, 0}, {0, 1, 0}}}, {{0, 0, 1.0f}});
    float* albedo = ColourValues(scene.albedo);
    albedo[0] = albedo[1] = albedo[2] = 0.5f;
    CpuSystem* system = manager->AllocateSystem(scene.Data());
    ASSERT_NE(system, nullptr);
    system->SetAlbedoEmissive(scene.albedo, scene.emissive, nullptr, scene.workspace, nullptr);
    system->SetEnvironment({9, 9});
    float cube[18] = {};
    cube[2 * 3 + 0] = 0.2f;  // +y face, red only
    manager->EnqueueSetEnvironment({9, 9}, cube);
    InputLight light;
    light.id = {1, 1};
    light.direction[0] = 0.0f;
    light.direction[1] = -1.0f;
    light.direction[2] = 0.0f;
    light.colour[0] = light.colour[1] = light.colour[2] = 2.0f;
    manager->EnqueueSetLight(light);
    manager->EnqueueAddSystem(system);
    manager->UpdateTick();
    float input[3];
    ASSERT_TRUE(system->CopyInputLighting(input, 3));
    EXPECT_FLOAT_EQ(input[0], 2.2f);
    EXPECT_FLOAT_EQ(input[1], 2.0f);
    manager->EnqueueRemoveLight(light.id);
    manager->UpdateTick();
    ASSERT_TRUE(system->CopyInputLighting(input, 3));
    EXPECT_FLOAT_EQ(input[1], 0.0f);
    manager->Release();
}

TEST(GIKitSolver, SystemsWhoseIndicesLeaveTheirArraysAreRefused)
{
    MultithreadCpuUpdateManager* manager = MakeManager(false);
    MemorySystem texelOutside({1, 1}, 2, 2, {{{0, 0, 0}, {0, 1, 0}}}, {{4, 0, 1.0f}});
    MemorySystem clusterOutside({1, 2}, 2, 2, {{{0, 0, 0}, {0, 1, 0}}}, {{0, 1, 1.0f}});
    EXPECT_EQ(manager->AllocateSystem(texelOutside.Data()), nullptr);
    EXPECT_EQ(manager->AllocateSystem(clusterOutside.Data()), nullptr);
    manager->Release();
}

// Light between systems: a receiver one unit below an emissive sender takes the sender's
// radiance times the form factor of two facing unit clusters, cos x cos x area / (pi r^2 + area),
// bounced by its albedo on the solve after the sender's; only when its core asks for it, and
// only from the side it faces.
TEST(GIKitSolver, AReceiverGathersTheLightOtherSystemsSendTowardsIt)
{
    struct Case
    {
        const char* what;
        bool gathers;
        float receiverNormalY;
        float expected;
    };
    const float kFormFactor = 1.0f / (3.14159265f + 1.0f);
    const Case cases[] = {
        {"facing the sender", true, 1.0f, 0.5f * kFormFactor},
        {"without asking for other systems' light", false, 1.0f, 0.0f},
        {"facing away", true, -1.0f, 0.0f},
    };
    for (bool worker : {false, true})
    for (const Case& c : cases)
    {
        SCOPED_TRACE(worker ? "on the command thread" : "on the caller");
        MultithreadCpuUpdateManager* manager = MakeManager(worker);
        MemorySystem sender({7, 1}, 1, 1, {{{0, 1, 0}, {0, -1, 0}}}, {{0, 0, 1.0f}});
        sender.SetEmission(0, 1.0f, 1.0f, 1.0f);
        MemorySystem receiver({7, 2}, 1, 1, {{{0, 0, 0}, {0, c.receiverNormalY, 0}}}, {{0, 0, 1.0f}});
        receiver.core->m_GathersOtherSystems = c.gathers ? 1 : 0;
        float* albedo = ColourValues(receiver.albedo);
        albedo[0] = albedo[1] = albedo[2] = 0.5f;
        int releases = 0;
        ArrayTexture* output = new ArrayTexture(kTextureFormatRGB9E5, 1, 1, &releases);
        for (MemorySystem* scene : {&sender, &receiver})
        {
            CpuSystem* system = manager->AllocateSystem(scene->Data());
            ASSERT_NE(system, nullptr) << c.what;
            system->SetAlbedoEmissive(scene->albedo, scene->emissive, nullptr, scene->workspace, nullptr);
            if (scene == &receiver)
                system->SetSystemSolutionSpace(manager->AllocateSystemSolutionSpace(scene->core, output, nullptr));
            manager->EnqueueAddSystem(system);
        }
        float rgb[3];
        if (!worker)
        {
            manager->UpdateTick();
            DecodeRGB9E5(output->Texel(0), rgb);
            EXPECT_EQ(rgb[0], 0.0f) << c.what << ": the sender's light arrives one solve later";
            manager->UpdateTick();
        }
        else
        {
            // A tick commits the last finished solve, which may be the one it started: after a
            // few, the committed output is that of a solve after the first.
            for (int tick = 0; tick < 4; ++tick)
            {
                manager->UpdateTick();
                manager->FlushCommands();
            }
            manager->UpdateTick();
        }
        DecodeRGB9E5(output->Texel(0), rgb);
        EXPECT_NEAR(rgb[0], c.expected, ldexpf(1.0f, -12)) << c.what;
        EXPECT_FLOAT_EQ(rgb[0], rgb[2]) << c.what;
        manager->Release();
        delete output;
    }
}
