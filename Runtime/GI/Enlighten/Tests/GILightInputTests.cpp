// Engine lights as the GI kit's input lights: the records, colours and cone angles, the falloff
// table the kit attenuates with, delivery to the kit (at once and through its command thread), a
// light whose own falloff dies while its command waits, and the deferred calls on systems.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include "External/GIKit/Tests/GIKitTestScene.h"
#include "Runtime/GI/Enlighten/Inputs/GIDeferredCalls.h"
#include "Runtime/GI/Enlighten/Inputs/GILightFalloff.h"
#include "Runtime/GI/Enlighten/Inputs/GILights.h"
#include "Runtime/Camera/Light/LightFalloffTable.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Core/Hooks/HookTables.h"

namespace
{
using gikittest::MemorySystem;

// The caller owns the returned manager and must end with Release(). Both modes share a ring size
// of 1 << 14, or 16384, so a test that runs with and without the worker thread differs in nothing
// but the thread.
Enlighten::MultithreadCpuUpdateManager* MakeManager(bool workerThread)
{
    Enlighten::UpdateManagerProperties properties;
    properties.useWorkerThread = workerThread;
    properties.commandRingSize = 1u << 14;
    return Enlighten::CreateMultithreadCpuUpdateManager(properties);
}

// Holds one reference to a freshly created light data block for the length of a scope. Copying is
// deleted because the destructor releases that reference, and a copy would release it a second
// time.
struct LightRecord
{
    SharedLightData* data = SharedLightData::Create(kMemDefault);
    explicit LightRecord(int32_t type)
    {
        // Reset() runs before the assignments so that it cannot undo the type or the transform.
        // With the identity transform a light sits at the origin and looks along +z, which the
        // spot test below relies on.
        data->Reset();
        data->m_Type = type;
        data->m_LocalToWorld.SetIdentity();
    }
    ~LightRecord() { data->Release(); }
    LightRecord(const LightRecord&) = delete;
    LightRecord& operator=(const LightRecord&) = delete;
};

// Fills both halves of the hash from one number: LightID(3) is the pair (3, 4). Different words
// give different ids, and no word gives the all-zero hash.
Hash128 LightID(uint64_t word)
{
    Hash128 id;
    id.SetWord64(0, word);
    id.SetWord64(1, word + 1);
    return id;
}
}

TEST(GILightRecords, ColoursFollowTheIntensitySwitchAndSpotConesTheirAngle)
{
    // The inputs are picked so that each colour channel lands on a different branch of the gamma
    // conversion once multiplied by intensity 2 and bounce 1: red 1.0, green 1.2, blue 0.04.
    LightRecord point(kLightPoint);
    point.data->m_Color = ColorRGBAf(0.5f, 0.6f, 0.02f, 0.8f);
    point.data->m_Intensity = 2.0f;
    point.data->m_BounceIntensity = 1.0f;
    point.data->m_FinalColor = ColorRGBAf(3, 4, 5, 6);
    point.data->m_Range = 7.0f;
    // Column 3 of the matrix is the translation, so this sets x, and the next line z, of the
    // position expected in the record.
    point.data->m_LocalToWorld.Get(0, 3) = 1.0f;
    point.data->m_LocalToWorld.Get(2, 3) = -2.0f;

    GIPointLightRecord record;
    FillGILightRecord(*point.data, false, record);
    EXPECT_EQ(record.type, 1);
    EXPECT_EQ(record.colour[0], 1.0f) << "0.5 x 2 x 1 is exactly the x = 1 case";
    // Above 1 the conversion is a plain 2.2 power, so 1.2 becomes about 1.49 and is not clamped.
    EXPECT_NEAR(record.colour[1], std::pow(1.2f, 2.2f), 1e-5f);
    // 0.02 x 2 = 0.04 lies just under the sRGB threshold of 0.04045, so the linear segment applies
    // and gives about 0.0031.
    EXPECT_NEAR(record.colour[2], 0.04f / 12.92f, 1e-7f);
    // Alpha is scaled like the other channels, 0.8 x 2 x 1, but does not go through the gamma
    // conversion.
    EXPECT_FLOAT_EQ(record.colour[3], 1.6f);
    EXPECT_EQ(record.position[0], 1.0f);
    EXPECT_EQ(record.position[2], -2.0f);
    EXPECT_EQ(record.position[3], 1.0f);
    EXPECT_EQ(record.range, 7.0f);

    point.data->m_BounceIntensity = 0.5f;
    FillGILightRecord(*point.data, false, record);
    EXPECT_FLOAT_EQ(record.colour[3], 0.8f * 2.0f * 0.5f);
    // With the switch on, the colour comes from m_FinalColor and only the bounce scales it: 3 x
    // 0.5 = 1.5 for red and 6 x 0.5 = 3 for alpha. The intensity of 2 plays no part, and there is
    // no gamma conversion.
    FillGILightRecord(*point.data, true, record);
    EXPECT_EQ(record.colour[0], 1.5f) << "linear intensity: bounce x final colour";
    EXPECT_EQ(record.colour[3], 3.0f);

    LightRecord spot(kLightSpot);
    // The engine angle is the full cone in degrees and the record holds radians, so 90 becomes pi
    // / 2. Half of it is 45 degrees, whose tangent is 1, which leaves the bare 0.71875 in the
    // expected inner angle of about 71.4 degrees.
    spot.data->m_SpotAngle = 90.0f;
    GISpotLightRecord cone;
    FillGILightRecord(*spot.data, false, cone);
    EXPECT_EQ(cone.type, 0);
    EXPECT_FLOAT_EQ(cone.coneAngle, 1.5707964f);
    EXPECT_NEAR(cone.innerAngle, 2.0f * std::atan(0.71875f), 1e-6f);
    EXPECT_EQ(cone.direction[2], 1.0f) << "the light's forward axis";
    // A fourth component of 0 marks a direction, where the point light's position above has 1.
    EXPECT_EQ(cone.direction[3], 0.0f);

    LightRecord sun(kLightDirectional);
    GIDirectionalLightRecord directional;
    FillGILightRecord(*sun.data, false, directional);
    EXPECT_EQ(directional.type, 2);
    EXPECT_EQ(directional.minusOne, -1);
}

TEST(GILightRecords, OnlyBouncingSpotDirectionalAndPointLightsAreSent)
{
    Enlighten::MultithreadCpuUpdateManager* manager = MakeManager(false);
    // Type and bounce are each tested alone: a point light fails on bounce 0, while the area light
    // and type 7 fail although their bounce is 1.
    struct Case
    {
        int32_t type;
        float bounce;
        bool sent;
    } cases[] = {
        {kLightPoint, 0.5f, true}, {kLightSpot, 1.0f, true}, {kLightDirectional, 1.0f, true},
        {kLightPoint, 0.0f, false}, {kLightArea, 1.0f, false}, {7, 1.0f, false},
    };
    for (const Case& c : cases)
    {
        LightRecord light(c.type);
        light.data->m_BounceIntensity = c.bounce;
        EXPECT_EQ(SendLightToGI(LightID(1), *light.data, manager), c.sent) << "type " << c.type << " bounce " << c.bounce;
    }
    LightRecord light(kLightPoint);
    // A missing manager is reported as not sent instead of being dereferenced.
    EXPECT_FALSE(SendLightToGI(LightID(1), *light.data, nullptr));
    manager->Release();
}

TEST(GILightFalloffTable, EntriesFollowTheEngineAttenuationAndTheTableIsShared)
{
    SharedFalloffTable& table = GetLightFalloffTable();
    // The kit record is read as a plain run of floats, so this test depends on the table values
    // standing at its very start.
    const float* entries = reinterpret_cast<const float*>(&table.GetKitRecord());
    EXPECT_EQ(entries[0], 0.0f);
    EXPECT_EQ(entries[1], 0.0f);
    EXPECT_NEAR(entries[2], 0.0793f, 5e-5f);
    EXPECT_NEAR(entries[14], 0.8869f, 5e-5f);
    EXPECT_EQ(entries[15], 1.0f);
    // Starts at 3 because entries 0 and 1 are both zero, and entry 2 is the first that is not.
    for (int i = 3; i < 15; ++i)
        EXPECT_GT(entries[i], entries[i - 1]) << "the attenuation grows towards the light, entry " << i;
    EXPECT_EQ(&GetLightFalloffTable(), &table);

    // The kit reads the table at its sample distances and linearly between them.
    Enlighten::InputLightFalloffTable kit;
    // Gives the kit's own evaluator the same values, so that the checks below cover its sample
    // distances and interpolation against the engine's entries.
    memcpy(kit.values, entries, sizeof(kit.values));
    const float* s = Enlighten::InputLightFalloffTable::g_TableSampleIndices;
    for (int i = 2; i < 16; ++i)
        EXPECT_FLOAT_EQ(kit.Evaluate(s[i]), entries[i]) << "entry " << i;
    // Halfway between two neighbouring sample distances the result must be the mean of their two
    // entries, which pins the interpolation as linear in the argument of Evaluate().
    EXPECT_NEAR(kit.Evaluate(0.5f * (s[2] + s[3])), 0.5f * (entries[2] + entries[3]), 1e-6f);
    EXPECT_EQ(kit.Evaluate(1.0f), 0.0f) << "nothing at the range";
    EXPECT_EQ(kit.Evaluate(2.0f), 0.0f);

    SharedFalloffTable* fromLights = AcquireLightFalloffTable();
    EXPECT_EQ(fromLights, &table);
    EXPECT_EQ(table.GetRefCount(), 2) << "acquiring adds one reference for the light";
    // The light's reference goes first, then the shared table is let go. Neither `table` nor
    // `entries` may be used after that.
    fromLights->Release();
    ReleaseGILightFalloffTable();
}

// A point light straight above a cluster facing it, at half its range: the kit's input lighting
// is the light's table at that distance (not the kit's own curve) times the colour.
TEST(GILightDelivery, TheKitAttenuatesWithTheLightsTable)
{
    for (bool workerThread : {false, true})
    {
        Enlighten::MultithreadCpuUpdateManager* manager = MakeManager(workerThread);
        MemorySystem scene({5, 6}, 1, 1, {{{0, 0, 0}, {0, 1, 0}}}, {{0, 0, 1.0f}});
        float* albedo = Enlighten::ColourValues(scene.albedo);
        albedo[0] = albedo[1] = albedo[2] = 1.0f;
        Enlighten::CpuSystem* system = manager->AllocateSystem(scene.Data());
        ASSERT_NE(system, nullptr);
        system->SetAlbedoEmissive(scene.albedo, scene.emissive, nullptr, scene.workspace, nullptr);
        manager->EnqueueAddSystem(system);

        // 0.25 everywhere in range, where the kit's own curve gives 1 / (1 + 25 x 0.5^2) = 0.138.
        float samples[kLightFalloffSampleCount];
        // A flat table makes the result independent of which entries the kit interpolates between,
        // so any other number means that the table was not used.
        for (float& s : samples)
            s = 0.25f;
        SharedFalloffTable* table = SharedFalloffTable::Create(samples);
        GIPointLightRecord record = {};
        record.type = kGIKitLightPoint;
        // Height 2 with a range of 4 puts the cluster at 2 / 4 = 0.5 of the range.
        record.position[1] = 2.0f;
        record.position[3] = 1.0f;
        record.colour[0] = record.colour[1] = record.colour[2] = 1.0f;
        record.range = 4.0f;
        record.falloff = &table->GetKitRecord();
        // The record points into the table, so the command is also given the table itself and
        // takes a reference of its own. Only after that may the test drop its reference; the other
        // order would leave record.falloff dangling.
        manager->EnqueueCommand<GIPointLightCommand>(manager, LightID(3), record, table);
        table->Release();

        // The system and the light are only queued up to here. Flushing before the tick delivers
        // both before a solve starts.
        manager->FlushCommands();
        manager->UpdateTick();
        manager->FlushCommands();
        manager->UpdateTick();
        // The tick starts the next solve on the command thread: let it finish before reading.
        manager->FlushCommands();
        float input[3] = {};
        ASSERT_TRUE(system->CopyInputLighting(input, 3)) << "worker thread " << workerThread;
        EXPECT_NEAR(input[0], 0.25f, 1e-5f) << "worker thread " << workerThread;
        manager->Release();
    }
}

// The light's falloff holder goes away with the light while its command waits in the kit's ring;
// the command's own reference keeps the table readable until the kit has copied it.
TEST(GILightDelivery, ALightsOwnFalloffOutlivesItsQueuedCommand)
{
    Enlighten::MultithreadCpuUpdateManager* manager = MakeManager(false);
    float samples[kLightFalloffSampleCount];
    for (int i = 0; i < kLightFalloffSampleCount; ++i)
        samples[i] = 0.5f + 0.01f * float(i);
    SharedFalloffTable* table = SharedFalloffTable::Create(samples);
    GIPointLightRecord record = {};
    record.type = kGIKitLightPoint;
    record.range = 1.0f;
    record.falloff = &table->GetKitRecord();
    {
        // The command is built and executed by hand rather than through the ring, so the table's
        // reference count can be checked between the two steps. The inner scope destroys the
        // command before the manager it was given is released.
        GIPointLightCommand command(manager, LightID(9), record, table);
        EXPECT_EQ(command.flags[0], 0);
        EXPECT_EQ(command.flags[1], 1);
        EXPECT_EQ(command.values[1], 1);
        table->Release();  // the light and its own falloff are gone
        // Create() gave the test one reference and the command added a second, so one is left
        // after the release.
        EXPECT_EQ(table->GetRefCount(), 1) << "held by the command alone";
        command.Execute();  // reads the table through the record
    }
    manager->Release();
}

TEST(GIDeferredCalls, CallsReachHeldSystemsAndSkipAbsentOnes)
{
    // Static because the lambdas below capture nothing and so cannot reach an ordinary local. It
    // is set to zero separately since a static's initialiser runs only once per process, even if
    // the test is repeated.
    static int s_Calls;
    s_Calls = 0;
    for (bool workerThread : {false, true})
    {
        Enlighten::MultithreadCpuUpdateManager* manager = MakeManager(workerThread);
        MemorySystem scene({5, 6}, 1, 1, {{{0, 0, 0}, {0, 1, 0}}}, {{0, 0, 1.0f}});
        Enlighten::CpuSystem* system = manager->AllocateSystem(scene.Data());
        ASSERT_NE(system, nullptr);
        manager->EnqueueAddSystem(system);

        EnqueueSystemCall(*manager, {5, 6}, &SetSystemEnvironment, 0, 8);
        // No system has this GUID. Had the call run, it would have added 1 in each of the two
        // passes and spoiled the total at the end.
        EnqueueSystemCall(*manager, {7, 7}, [](Enlighten::CpuSystem&, const uint64_t*) { ++s_Calls; }, 1, 2);
        const uint64_t six[6] = {1, 2, 3, 4, 5, 6};
        // The array form carries all six words. Reading the last one, 6, shows that none was cut
        // off.
        EnqueueSystemCall(*manager, {5, 6}, [](Enlighten::CpuSystem&, const uint64_t* a) { s_Calls += int(a[5]); }, six);
        // The calls take effect only when the queue is worked off, on another thread in the second
        // pass, so neither the environment nor the counter may be read before this.
        manager->FlushCommands();
        const Geo::GeoGuid environment{0, 8};
        EXPECT_EQ(system->GetEnvironment(), environment);
        EnqueueSystemCall(*manager, {5, 6}, &SetSystemEnvironment, 0, 8);
        manager->FlushCommands();
        EXPECT_EQ(system->GetEnvironment(), environment) << "the same id changes nothing";
        manager->Release();
    }
    // 6 from each of the two passes makes 12; with the absent system's calls it would be 14.
    EXPECT_EQ(s_Calls, 12) << "the absent GUID's call never ran; the six-argument call ran twice";
}
