// The lights module: stored form and load clamps, property rows, the choice of lit particles, the
// light instances that follow their particles, and what reaches camera light culling.
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/Testing/Particles/ParticleKernelFixtures.h"
#include "Modules/ParticleSystem/Tests/StoredFieldNames.h"
#include "Runtime/Testing/Transfer/RecordTransferHelpers.h"
#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/Lighting/LightCulling.h"
#include "Runtime/Testing/Camera/LightingTestSupport.h"
#include "Runtime/Camera/CommandBuffers/RenderEventsContext.h"
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "Runtime/Transfer/Transfer.h"

namespace
{
// The stored form without "maxLights", as older data has it.
struct LightsWithoutMaxLights
{
    // The name must be the module's own, since the data is read back as a LightsModule.
    static const char* GetTypeString() { return "LightsModule"; }
    bool enabled = true;
    float ratio = 0.5f;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(enabled);
        transfer.Align();
        TRANSFER(ratio);
    }
};

// Collects the bits of the particles within the count, so that a whole selection can be compared,
// and printed on failure, as one vector.
std::vector<bool> LightBits(const ParticleSystemParticles& particles)
{
    std::vector<bool> bits;
    for (size_t i = 0; i < particles.GetCount(); ++i)
        bits.push_back(particles.GetLightBit(i));
    return bits;
}

// Start marks its choice in the light bits, so they have to be enabled before a selection runs.
void PrepareForSelection(ParticleSystemParticles& particles, size_t count)
{
    kernelfixtures::Fill(particles, count);
    particles.EnableLightBits();
}
} // namespace

TEST(LightsModuleStored, FieldsInStoredOrderAndLoadClamps)
{
    LightsModule module;
    TypeTree tree;
    // These names differ from those of the members and property rows: useParticleColor, for one,
    // is a row name but no stored name. Renaming a member must not change this list.
    const std::vector<std::string> expected = {"enabled", "ratio", "light", "randomDistribution", "color", "range", "intensity", "rangeCurve",
        "intensityCurve", "maxLights"};
    EXPECT_EQ(StoredFieldNames(module, tree), expected);

    struct Case
    {
        float ratio, rangeScalar;
        int32_t maxLights;
        float expectedRatio, expectedRange;
        int32_t expectedMax;
    };
    // The rows show the limits: ratio 0 to 1, range scalar and light count from 0. A ratio that is
    // not a number becomes 0; it fails every comparison, so a clamp has to be written with that
    // case in mind.
    const Case cases[] = {
        {1.5f, -3.0f, -5, 1.0f, 0.0f, 0},
        {-0.2f, 2.0f, 7, 0.0f, 2.0f, 7},
        {std::nanf(""), 1.0f, 0, 0.0f, 1.0f, 0},
    };
    for (const Case& c : cases)
    {
        LightsModule stored;
        stored.ratio = c.ratio;
        stored.rangeCurve.Reset(kCurveModeRandomBetweenConstants, c.rangeScalar);
        // -3 lies below the floor of the range scalar, so a clamp on this constant would show.
        stored.rangeCurve.SetMinScalar(-3.0f);
        stored.maxLights = c.maxLights;
        LightsModule back;
        ASSERT_TRUE(ReadBinary(WriteBinary(stored), back));
        // The limits are applied by this call on the values just read, not on the module that was
        // written.
        back.CheckConsistency();
        EXPECT_EQ(back.ratio, c.expectedRatio) << c.ratio;
        EXPECT_EQ(back.rangeCurve.GetScalar(), c.expectedRange);
        EXPECT_EQ(back.rangeCurve.GetMinScalar(), -3.0f) << "the minimum scalar is kept";
        EXPECT_EQ(back.maxLights, c.expectedMax);
    }
}

TEST(LightsModuleStored, DataWithoutMaxLightsKeepsTheCurrentValue)
{
    LightsWithoutMaxLights stored;
    LightsModule module;
    // Fields are matched by name here, and one that the data lacks is left alone, so this marker
    // must survive the read.
    module.maxLights = 7;
    ASSERT_TRUE(SafeReadInto(stored, module, "LightsModule"));
    EXPECT_TRUE(module.GetEnabled());
    EXPECT_EQ(module.ratio, 0.5f);
    EXPECT_EQ(module.maxLights, 7);
}

TEST(LightsModuleRows, RatioAndSwitchesWithoutClamps)
{
    ParticleSystemModules modules;
    ParticlePropertyTarget target = kernelfixtures::RowTarget::Of(modules);
    ParticleModulePropertyHandler& rows = g_LightsModulePropertyHandler;
    dynamic_array<ParticlePropertyEntry> table;
    rows.BuildPropertyTable(table);
    // Valid indices run from 0 to 9; the test stops on any other size because it reads row 9
    // below.
    ASSERT_EQ(table.size(), 10u);
    EXPECT_EQ(table[3].nameHash, PropertyNameHash("LightsModule.useParticleColor"));
    EXPECT_EQ(table[6].nameHash, PropertyNameHash("LightsModule.rangeCurve.scalar"));
    EXPECT_EQ(table[9].nameHash, PropertyNameHash("LightsModule.intensityCurve.minScalar"));

    rows.SetPropertyValue(target, 1, 2.0f);
    EXPECT_EQ(modules.m_LightsModule.ratio, 2.0f) << "no clamp until the next transfer";
    // The switch compares the size of the value with a small threshold: 0.0005 is off and -0.002
    // is on. A read gives back exactly 0 or 1, not the number that was written.
    rows.SetPropertyValue(target, 3, 0.0005f);
    EXPECT_FALSE(modules.m_LightsModule.useParticleColor);
    EXPECT_EQ(rows.GetPropertyValue(target, 3), 0.0f);
    rows.SetPropertyValue(target, 3, -0.002f);
    EXPECT_TRUE(modules.m_LightsModule.useParticleColor);
    EXPECT_EQ(rows.GetPropertyValue(target, 3), 1.0f);
    // One sync for each of the three writes; the reads in between add none.
    EXPECT_EQ(kernelfixtures::RowTarget::Syncs(), 3);
    // Index 10 is one past the last row and reads as 0.
    EXPECT_EQ(rows.GetPropertyValue(target, 10), 0.0f);
}

TEST(LightsModuleSelection, RandomDistribution)
{
    ParticleSystemParticles particles;
    LightsModule module;
    module.ResetRandom(5);
    // A copy, not a reference, so it keeps the state from before the draws. Comparing the word w
    // is enough to see whether the generator stepped.
    const RandomState before = module.GetRandom();

    PrepareForSelection(particles, 8);
    module.ratio = 0.0f;
    module.Start(particles, 0, 8);
    EXPECT_EQ(LightBits(particles), std::vector<bool>(8, false));
    EXPECT_EQ(module.GetRandom().w, before.w) << "a ratio of 0 draws nothing";

    // Ratios 0 and 1 are the two cases whose outcome does not depend on the seed, so the full
    // result can be checked.
    module.ratio = 1.0f;
    module.Start(particles, 0, 8);
    EXPECT_EQ(LightBits(particles), std::vector<bool>(8, true));
    EXPECT_NE(module.GetRandom().w, before.w);
}

TEST(LightsModuleSelection, EvenDistributionCarriesTheRemainderAndStopsAtTheBudget)
{
    ParticleSystemParticles particles;
    LightsModule module;
    module.randomDistribution = false;
    module.ratio = 0.25f;
    PrepareForSelection(particles, 10);
    // Each particle adds 0.25 to a running sum, and the one that brings it to 1 is chosen and
    // takes 1 off. That happens at indices 3 and 7, and the last two particles leave 0.5 for the
    // next call.
    module.Start(particles, 0, 10);
    std::vector<bool> expected(10, false);
    expected[3] = expected[7] = true;
    EXPECT_EQ(LightBits(particles), expected);
    // Exact equality is fine here, because 0.25 and its sums have exact float values.
    EXPECT_EQ(module.GetRatioAccumulator(), 0.5f);

    module.ResetRandom(0);
    module.ratio = 1.0f;
    // Refilling must clear the old choice: index 3 was lit above and is expected dark below, since
    // the range passed to Start ends before it.
    PrepareForSelection(particles, 5);
    EXPECT_EQ(module.Start(particles, 0, 3), 0);
    EXPECT_EQ(LightBits(particles), (std::vector<bool>{true, true, true, false, false}));
}

namespace
{
// Sets up a lights module with a template light, a particle container and a simulation matrix. A
// test calls Template and Particles, then Update, and reads the result through Instance. Changes
// to the template, the particles or the matrix reach the instances only at the next Update.
class ParticleLights : public lightingtest::LightingTest
{
protected:
    void SetUp() override
    {
        LightingTest::SetUp();
        simulation.SetIdentity();
    }
    void TearDown() override
    {
        // The instances are released before the base class takes down the lighting environment
        // they were made in.
        module.ReleaseLights();
        LightingTest::TearDown();
    }

    Light* Template(int32_t type, float range = 10.0f)
    {
        Light* light = NewLightOfType(type);
        light->SetRange(range);
        // Only the reference changes here; the module takes up the new template when Update calls
        // RefreshTemplate.
        module.light = light;
        module.SetEnabled(true);
        return light;
    }

    // `count` lit particles at (0, 0, 10 + i), at rest, size 1, white.
    void Particles(size_t count)
    {
        kernelfixtures::Fill(particles, count, 0.0f);
        particles.EnableLightBits();
        for (size_t i = 0; i < count; ++i)
        {
            // Each particle gets its own depth, so an instance's position tells which particle it
            // follows.
            particles.Channel(kParticlePositionZ)[i] = 10.0f + float(i);
            particles.SetLightBit(i, true);
        }
    }

    void Update(Vector3f scale = Vector3f(1, 1, 1), bool meshes = false)
    {
        // Has to come before module.Update, which builds the instances from the template data
        // fetched here.
        module.RefreshTemplate();
        // The frame holds pointers to the fixture's members and is used only for this call.
        const ParticleLightsFrame frame{&modules, &simulation, scale, meshes};
        module.Update(particles, frame);
    }

    // There is no bounds check: k must be below the number of active lights, so tests check the
    // size first or know it from Particles.
    const SharedLightData& Instance(size_t k) const { return *module.GetActiveLights()[k]; }

    ParticleSystemModules modules;
    // The module under test stands alone. It is not the lights module inside modules, which is
    // passed only as part of the frame.
    LightsModule module;
    ParticleSystemParticles particles;
    Matrix4x4f simulation;
};

// Columns 0 to 2 are the axes and column 3 is the position.
Vector3f Column(const Matrix4x4f& m, int c)
{
    return Vector3f(m.Get(0, c), m.Get(1, c), m.Get(2, c));
}
} // namespace

TEST_F(ParticleLights, PointInstancesSitAtTheirParticlesUnrotated)
{
    Template(kLightPoint);
    Particles(2);
    // One particle moves and one rests, to show that velocity does not turn a point light.
    particles.Channel(kParticleVelocityX)[1] = 3.0f;
    Update();
    ASSERT_EQ(module.GetActiveLights().size(), 2u);
    for (size_t k = 0; k < 2; ++k)
    {
        const Matrix4x4f& m = Instance(k).m_LocalToWorld;
        EXPECT_EQ(Column(m, 3).z, 10.0f + float(k));
        EXPECT_EQ(Column(m, 0).x, 1.0f);
        EXPECT_EQ(Column(m, 2).z, 1.0f);
        // With no rotation or scale the inverse is the negated offset, -10 and -11; it has to be
        // kept in step with the matrix above.
        EXPECT_EQ(Instance(k).m_WorldToLocal.Get(2, 3), -(10.0f + float(k)));
    }
}

TEST_F(ParticleLights, SpotInstancesPointAlongTheirVelocity)
{
    Template(kLightSpot);
    Particles(2);
    particles.Channel(kParticleVelocityY)[0] = 5.0f;
    // The direction uses the sum of both velocities: (0, 5, 0) + (0, 0, 5) has the unit vector (0,
    // 0.707, 0.707).
    particles.Channel(kParticleAnimatedVelocityZ)[0] = 5.0f;
    Update();
    const Vector3f moving = Column(Instance(0).m_LocalToWorld, 2);
    EXPECT_NEAR(moving.y, std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(moving.z, std::sqrt(0.5f), 1e-5f);
    // At rest: along the simulation space's x axis, here turned to world -z.
    simulation.SetTR(Vector3f(0, 0, 0), Quaternionf(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f)));
    Update();
    // Particle 1 has no velocity, so it takes the fallback direction. The quaternion is a turn of
    // 90 degrees about y, which carries x to -z.
    const Vector3f resting = Column(Instance(1).m_LocalToWorld, 2);
    EXPECT_NEAR(resting.z, -1.0f, 1e-5f);
    EXPECT_NEAR(resting.x, 0.0f, 1e-5f);
}

TEST_F(ParticleLights, RangeFollowsEmitterScaleAndParticleSize)
{
    Template(kLightPoint, 10.0f);
    struct Case
    {
        Vector3f scale;
        bool sizeAffectsRange;
        Vector3f size;
        bool threeD, meshes;
        float expected;
    };
    // The emitter scale multiplies the range, 10 · 2 = 20, and a scale of 0 leaves a floor of
    // 1e-4. With three sizes the factor is the square root of x · y, sqrt(1 · 4) = 2, and z is
    // ignored; for meshes it is the cube root of the volume, cbrt(36), about 3.3.
    const Case cases[] = {
        {Vector3f(2, 2, 2), false, Vector3f(1, 1, 1), false, false, 20.0f},
        {Vector3f(0, 0, 0), false, Vector3f(1, 1, 1), false, false, 1e-4f},
        {Vector3f(1, 1, 1), true, Vector3f(0.5f, 0.5f, 0.5f), false, false, 5.0f},
        {Vector3f(1, 1, 1), true, Vector3f(1, 4, 9), true, false, 20.0f},
        {Vector3f(1, 1, 1), true, Vector3f(1, 4, 9), true, true, 10.0f * std::cbrt(36.0f)},
    };
    for (const Case& c : cases)
    {
        Particles(1);
        // Without three size channels this one stands for every axis.
        particles.Channel(kParticleStartSizeX)[0] = c.size.x;
        if (c.threeD)
        {
            particles.EnableSize3D();
            particles.Channel(kParticleStartSizeY)[0] = c.size.y;
            particles.Channel(kParticleStartSizeZ)[0] = c.size.z;
        }
        module.sizeAffectsRange = c.sizeAffectsRange;
        Update(c.scale, c.meshes);
        // The tolerance is relative, so the case of 1e-4 is checked as strictly as the case of 20.
        EXPECT_NEAR(Instance(0).m_Range, c.expected, c.expected * 1e-5f) << c.scale.x << " " << c.size.y << " " << c.meshes;
        // The container is shared by all cases, so the next one must start again with a single
        // size channel.
        if (c.threeD)
            particles.DisableSize3D();
    }
}

TEST_F(ParticleLights, ColourAndAlphaOfTheParticle)
{
    Light* light = Template(kLightPoint);
    light->SetIntensity(2.0f);
    Particles(2);
    // The byte 51 gives 51 / 255 = 0.2, and the full alpha leaves the template's intensity of 2 as
    // it is.
    particles.Colors()[0] = ColorRGBA32(255, 0, 51, 255);
    particles.Colors()[1] = ColorRGBA32(255, 255, 255, 0);
    Update();
    EXPECT_FLOAT_EQ(Instance(0).m_Color.b, 0.2f);
    EXPECT_FLOAT_EQ(Instance(0).m_Intensity, 2.0f);
    EXPECT_EQ(Instance(1).m_Intensity, 0.0f) << "alpha 0 gives intensity 0";
    module.useParticleColor = false;
    module.alphaAffectsIntensity = false;
    Update();
    // Particle 0 has green 0, so a 1 here can only come from the template.
    EXPECT_EQ(Instance(0).m_Color.g, 1.0f) << "the template's colour";
    EXPECT_FLOAT_EQ(Instance(1).m_Intensity, 2.0f);
}

TEST_F(ParticleLights, WithoutATemplateBitsStayAndNoInstanceIsMade)
{
    Particles(3);
    module.SetEnabled(true);
    Update();
    EXPECT_TRUE(module.GetActiveLights().empty());
    // A missing template must not undo the choice made when the particles were born.
    EXPECT_EQ(LightBits(particles), std::vector<bool>(3, true));
}

TEST_F(ParticleLights, InstancesAreReusedAndANewTemplateReplacesThem)
{
    Template(kLightPoint);
    Particles(3);
    Update();
    std::vector<InstanceID> ids;
    // The owner id serves as the identity of an instance, so reuse and replacement can be told
    // apart.
    for (size_t k = 0; k < 3; ++k)
        ids.push_back(Instance(k).m_OwnerInstanceID);
    Update();
    for (size_t k = 0; k < 3; ++k)
        EXPECT_EQ(Instance(k).m_OwnerInstanceID, ids[k]) << "each particle keeps its instance";

    Light* other = Template(kLightPoint);
    Update();
    EXPECT_EQ(module.GetTemplateLightId(), other->GetInstanceID());
    ASSERT_EQ(module.GetActiveLights().size(), 3u);
    // None of the former ids may remain: a new template means new instances, not old ones with new
    // contents.
    for (size_t k = 0; k < 3; ++k)
        EXPECT_EQ(std::count(ids.begin(), ids.end(), Instance(k).m_OwnerInstanceID), 0);

    // A reset keeps the template reference and the random state, and releases every instance.
    module.ResetRandom(9);
    const RandomState random = module.GetRandom();
    module.Reset();
    EXPECT_TRUE(module.GetActiveLights().empty());
    // The instances are not merely moved to the free list; both lists end up empty.
    EXPECT_TRUE(module.GetFreeLights().empty());
    EXPECT_EQ(module.light.GetInstanceID(), other->GetInstanceID());
    EXPECT_EQ(module.GetRandom().x, random.x);
    // The reference to the light stays, but the data taken from it is let go.
    EXPECT_EQ(module.GetTemplateData(), nullptr);
}

TEST_F(ParticleLights, InstancesOwnTheirBookkeepingAndLeaveTheTemplatesAlone)
{
    Light* light = Template(kLightSpot);
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    light->AddCommandBuffer(0, buffer, 0);
    const SharedLightData& source = light->GetLightData();
    Particles(4);
    Update();
    const SharedLightData* first = &Instance(0);
    // Many updates make a slow leak visible: one reference too many per update would push the
    // counts below far past 2 and 1.
    for (int frame = 0; frame < 1000; ++frame)
        Update();
    EXPECT_EQ(&Instance(0), first) << "no instance made after the first update";
    EXPECT_EQ(&light->GetLightData(), &source);
    EXPECT_EQ(source.GetRefCount(), 2) << "the light and the module's template reference";
    const auto* events = static_cast<const RenderEventsContext*>(source.m_RenderEvents);
    // Stops before the first buffer is read if the list does not hold exactly one.
    ASSERT_EQ(events->GetCommandBufferCount(0), 1);
    EXPECT_EQ((*events->GetCommandBuffers(0))[0], buffer) << "the template keeps its own buffer";
    for (size_t k = 0; k < 4; ++k)
    {
        const SharedLightData& instance = Instance(k);
        // Only the module holds an instance as long as no culling record refers to it.
        EXPECT_EQ(instance.GetRefCount(), 1);
        EXPECT_EQ(instance.m_MemLabel, kMemParticles);
        ASSERT_NE(instance.m_RenderEvents, nullptr);
        EXPECT_NE(instance.m_RenderEvents, source.m_RenderEvents) << "one list per instance, none taken from the template";
        EXPECT_NE(instance.m_OwnerInstanceID, source.m_OwnerInstanceID);
    }
    // The light drops the buffer before the test gives up the reference it got from Create.
    light->RemoveAllCommandBuffers();
    buffer->Release();
}

// ---- Light culling ----------------------------------------------------------------------------

namespace
{
// Adds a culling view and the records that AddVisibleLights fills. The context points into the
// view, so both are members and live equally long.
class ParticleLightsCulling : public ParticleLights
{
protected:
    void SetUp() override
    {
        ParticleLights::SetUp();
        context.input = &view.input;
        SetupLightCullingView(view.input, context);
    }
    void TearDown() override
    {
        // The records hold references to the instances, so they let go before the module releases
        // its lights.
        ReleaseRecords();
        ParticleLights::TearDown();
    }
    void ReleaseRecords()
    {
        for (ActiveLight& record : records)
            record.light->Release();
        // Clearing keeps a second call from releasing the same references again.
        records.clear();
    }
    int32_t Add(int32_t type)
    {
        // The counter starts at 0 for each call, while the records pile up over several calls.
        int32_t counter = 0;
        module.AddVisibleLights(context, records, counter, type);
        return counter;
    }

    lightingtest::CullingView view;
    LightCullingContext context{};
    dynamic_array<ActiveLight, 16> records{kMemTempAlloc};
};
} // namespace

TEST_F(ParticleLightsCulling, SpotLightsUpToTheLimit)
{
    Template(kLightSpot);
    Particles(30);
    for (size_t i = 0; i < 30; ++i)
        particles.Channel(kParticleVelocityZ)[i] = 1.0f;
    Update();
    EXPECT_EQ(Add(kLightPoint), 0);
    // The limit is the module's default, as the test sets none: 20 of the 30 spots are taken, in
    // the order of the particles. The pass for point lights before it took none, since a pass adds
    // only lights of its own type.
    EXPECT_EQ(Add(kLightSpot), 20);
    ASSERT_EQ(records.size(), 20u);
    for (size_t k = 0; k < 20; ++k)
    {
        EXPECT_EQ(records[k].light, &Instance(k));
        // One reference belongs to the module and one to the record.
        EXPECT_EQ(Instance(k).GetRefCount(), 2) << "the record holds a reference";
    }
    EXPECT_FLOAT_EQ(records[0].boundingSphere.z, 10.0f);
}

TEST_F(ParticleLightsCulling, WhatAddsNoLights)
{
    struct Case
    {
        const char* what;
        int32_t type;
        int32_t maxLights;
        uint32_t cameraMask;
        uint32_t lightMask;
    };
    // Each row blocks the lights in a different way. In the second the masks share no bit: 0x2 &
    // 0x1 = 0.
    const Case cases[] = {
        {"a directional template", kLightDirectional, 20, ~0u, ~0u},
        {"no shared layer", kLightPoint, 20, 0x2u, 0x1u},
        {"a limit of 0", kLightPoint, 0, ~0u, ~0u},
    };
    for (const Case& c : cases)
    {
        // The module and the context carry over from case to case, so every round sets the
        // template, both masks and the limit anew.
        Light* light = Template(c.type);
        light->GetLightData().m_CullingMask = c.lightMask;
        module.maxLights = c.maxLights;
        context.cullingMask = c.cameraMask;
        Particles(3);
        Update();
        // Both passes are run, so the result does not hinge on asking for the wrong type.
        EXPECT_EQ(Add(kLightSpot) + Add(kLightPoint), 0) << c.what;
        EXPECT_TRUE(records.empty()) << c.what;
        // The instance exists, and no record has taken a reference to it.
        EXPECT_EQ(Instance(0).GetRefCount(), 1) << c.what;
    }
}

TEST_F(ParticleLightsCulling, DarkInstancesDoNotCountAgainstTheLimit)
{
    Template(kLightPoint);
    module.maxLights = 2;
    Particles(3);
    // Alpha 0 makes the intensity 0. If this dark light used up a place, the limit of 2 would
    // leave room for only one of the others.
    particles.Colors()[0].a = 0;
    Update();
    EXPECT_EQ(Add(kLightPoint), 2);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].light, &Instance(1));
    EXPECT_EQ(records[1].light, &Instance(2));
}

// ---- In the particle system ---------------------------------------------------------------------

TEST(ParticleLightsInTheSystem, EmittedParticlesAreChosenAndCompletionJoinsLightCulling)
{
    rendertest::EnsureRendererEnvironment();
    playertests::EnsurePlayerObjectModel();
    GameObject* go = CreateGameObject("Lit", "Transform", "ParticleSystem", nullptr);
    ParticleSystem& system = *go->QueryComponent<ParticleSystem>();
    LightsModule& lights = system.GetModules()->m_LightsModule;
    // Set before Emit, because particles are chosen as they are emitted.
    lights.SetEnabled(true);
    lights.randomDistribution = false;
    lights.ratio = 0.5f;
    system.Emit(6);
    ASSERT_EQ(system.GetParticles()->GetCount(), 6u);
    // The running sum reaches 1 at every second particle: 0.5, then 1 at index 1, and so on to
    // index 5.
    EXPECT_EQ(LightBits(*system.GetParticles()), (std::vector<bool>{false, true, false, true, false, true}));

    auto& callbacks = GetGlobalCallbacks().cullCustomObjects;
    // An earlier test may have registered the callback, so it is removed first; what Contains
    // finds below then comes from EndUpdate.
    callbacks.Unregister(&ParticleLightsCullingCallback);
    system.EndUpdate();
    EXPECT_TRUE(callbacks.Contains(&ParticleLightsCullingCallback));
    system.EndUpdate();
    // One removal after two calls of EndUpdate: a callback registered twice would still be found.
    callbacks.Unregister(&ParticleLightsCullingCallback);
    EXPECT_FALSE(callbacks.Contains(&ParticleLightsCullingCallback)) << "registered once";
    // The references system and lights end with the object, so it is destroyed last.
    DestroyGameObjectHierarchy(*go);
}
