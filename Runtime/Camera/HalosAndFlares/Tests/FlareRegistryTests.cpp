// The flare registry: handles, camera fade lists, the visibility pass with its occlusion rays
// and fading, and the components that register with it.
#include <gtest/gtest.h>
#include <algorithm>
#include <vector>
#include "Runtime/Camera/HalosAndFlares/Flare.h"
#include "Runtime/Camera/HalosAndFlares/FlareManager.h"
#include "Runtime/Camera/HalosAndFlares/LensFlare.h"
#include "Runtime/Camera/HalosAndFlares/Tests/HalosAndFlaresTestSupport.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/PhysicsModuleInterface.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Geometry/RaycastHit.h"
#include "Runtime/Core/Modules/RaycastInterface.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Counts a sync only while the setting is on, so the count also tells whether the visibility pass
// synchronised before it switched the setting off.
struct FakePhysics : public PhysicsModuleInterface
{
    void AutoSyncTransforms() override { syncs += autoSync ? 1 : 0; }
    bool GetAutoSyncTransforms() override { return autoSync; }
    void SetAutoSyncTransforms(bool value) override { autoSync = value; }
    bool autoSync = true;
    int syncs = 0;
};

// Colliders on one layer lie across every ray; the test says which layer.
class FakeRaycast : public RaycastInterface
{
public:
    void CollideParticles(float, const ParticleCollisionChunk*, size_t, size_t, const ParticleCollisionSettings&, dynamic_array<ParticleCollisionRecord>&,
                          dynamic_array<ParticleForceRecord>&) override {}
    void ApplyParticleForces(const dynamic_array<ParticleForceRecord>&) override {}
    void TestParticleTriggers(ParticleTriggerChunk*, size_t, Collider* const*, size_t) override {}
    // Records each ray, then reports a hit when the blocker's layer is in the mask. With mask ~6,
    // a blocker on layer 1 gives bit 2, which is masked out, so there is no hit; layer 0 gives bit
    // 1 and a hit. The sign test comes first because -1 means no blocker and must not be used as a
    // shift count.
    bool Raycast(const Ray& ray, uint32_t layerMask, int triggerRule, RaycastHit&, float distance) override
    {
        // The setting is sampled at the moment of the cast, since the pass restores it before the
        // test can look.
        rays.push_back(RecordedRay{ray, layerMask, triggerRule, distance, physics != nullptr && physics->autoSync});
        return blockerLayer >= 0 && (layerMask & (1u << blockerLayer)) != 0;
    }
    void RaycastAll(const Ray&, uint32_t, int, dynamic_array<RaycastHit>&, float) override {}
    GameObject* GetHitGameObject(const RaycastHit&) override { return nullptr; }

    struct RecordedRay
    {
        Ray ray;
        uint32_t mask;
        int triggerRule;
        float distance;
        bool autoSyncDuringCast;
    };
    FakePhysics* physics = nullptr;
    int blockerLayer = -1;
    std::vector<RecordedRay> rays;
};


class FlareRegistryTest : public haloflaretest::HalosAndFlaresTest
{
protected:
    // The flare layer is attached while the camera's object is still inactive, so one activation
    // brings up both. The world is set to playing so that a test has to stop it explicitly to get
    // the one-second frames.
    void SetUp() override
    {
        HalosAndFlaresTest::SetUp();
        camera = NewCamera(false);
        layer = NewObject<FlareLayer>();
        camera->GetGameObject().AppendComponent(layer);
        camera->GetGameObject().Activate();
        MakeCurrent(camera);
        SetIsWorldPlaying(true);
    }
    // The fakes are locals of a test body and are gone by now, so both interface pointers are
    // cleared before the base class destroys its objects.
    void TearDown() override
    {
        SetRaycastInterface(nullptr);
        SetPhysicsInterface(nullptr);
        SetIsWorldPlaying(false);
        HalosAndFlaresTest::TearDown();
    }
    LensFlare* NewSource(const Vector3f& at) { return NewComponentAt<LensFlare>(at); }
    float Fade(const LensFlare* source) const { return FlareManager::Get().GetFade(camera->GetInstanceID(), source->GetHandle()); }
    // One visibility pass of 0.1 seconds. At the default fade speed of 3 a visible source gains
    // 0.3.
    void Frame() { FlareManager::Get().UpdateVisibility(0.1f); }

    Camera* camera = nullptr;
    FlareLayer* layer = nullptr;
};

// Fading in moves by 3 * 0.1 = 0.3 a frame and fading out by half of that, 0.15. The fourth step
// would reach 1.2 and is clamped to 1, where the fifth stays; hiding then gives 0.85, 0.7 and
// 0.55.
TEST_F(FlareRegistryTest, FadesInAt0Point3AndOutAtHalfThatRate)
{
    LensFlare* source = NewSource(Vector3f(0, 0, 10));
    ASSERT_NE(source->GetHandle(), -1);
    EXPECT_EQ(Fade(source), 0.0f);
    const float in[] = {0.3f, 0.6f, 0.9f, 1.0f, 1.0f};
    for (float expected : in)
    {
        Frame();
        EXPECT_NEAR(Fade(source), expected, 1e-5f);
    }
    // Outside the viewport: hidden.
    source->GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(100, 0, 10));
    const float out[] = {0.85f, 0.7f, 0.55f};
    for (float expected : out)
    {
        Frame();
        EXPECT_NEAR(Fade(source), expected, 1e-5f);
    }
}

// A point on the view axis behind the camera projects to the middle of the viewport just like one
// in front, so only the sign of its depth can hide it.
TEST_F(FlareRegistryTest, ASourceRightBehindTheCameraNeverFadesIn)
{
    LensFlare* source = NewSource(Vector3f(0, 0, -10));
    for (int frame = 0; frame < 3; ++frame)
    {
        Frame();
        EXPECT_EQ(Fade(source), 0.0f);
    }
}

// Without an argument the pass picks its own time step. One second at speed 3 would add 3, so a
// single pass clamps the fade to 1.
TEST_F(FlareRegistryTest, WithTheWorldStoppedAFrameCountsAsOneSecond)
{
    SetIsWorldPlaying(false);
    LensFlare* source = NewSource(Vector3f(0, 0, 10));
    FlareManager::Get().UpdateVisibility();
    EXPECT_EQ(Fade(source), 1.0f);
}

// The edges 0 and 1 and the far distance itself count as outside: 999 passes with a far clip of
// 1000, and 1000 does not. A directional source skips both depth tests, so -10 and 2000 pass, but
// it still has to lie strictly between the edges.
TEST(FlareViewport, StrictlyInsideInFrontOfTheCameraAndNearerThanTheFarClip)
{
    struct Case
    {
        Vector3f point;
        bool directional;
        bool inside;
    } cases[] = {
        {{0.5f, 0.5f, 10}, false, true},
        {{0.0f, 0.5f, 10}, false, false},
        {{1.0f, 0.5f, 10}, false, false},
        {{0.5f, 0.0f, 10}, false, false},
        {{0.5f, 1.0f, 10}, false, false},
        {{0.5f, 0.5f, 1000}, false, false},
        {{0.5f, 0.5f, 2000}, false, false},
        {{0.5f, 0.5f, 999}, false, true},
        {{0.5f, 0.5f, -10}, false, false},
        {{0.5f, 0.5f, 0}, false, false},
        {{0.5f, 0.5f, -10}, true, true},
        {{0.5f, 0.5f, 2000}, true, true},
        {{1.0f, 0.5f, 10}, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsInsideFlareViewport(c.point, 1000.0f, c.directional), c.inside) << c.point.x << " " << c.point.y << " " << c.point.z;
}

// A blocker hides the source only if its layer is outside the source's ignore mask. The default
// mask 6 is bits 1 and 2, so the ray is cast with ~6: a blocker on layer 0 or 5 keeps the fade at
// 0, while one on layer 1 or 2, or none at all, lets it rise to 0.3.
TEST_F(FlareRegistryTest, CollidersOnLayersNotIgnoredHideTheSource)
{
    FakePhysics physics;
    FakeRaycast raycast;
    raycast.physics = &physics;
    SetPhysicsInterface(&physics);
    SetRaycastInterface(&raycast);
    struct Case
    {
        int blockerLayer;
        bool directional;
        float expectedFade;
    } cases[] = {
        {0, false, 0.0f},
        {1, false, 0.3f},   // layers 1 and 2 are ignored by default
        {2, false, 0.3f},
        {-1, false, 0.3f},
        {0, true, 0.0f},
        {2, true, 0.3f},
        {5, true, 0.0f},
    };
    for (const Case& c : cases)
    {
        // Each case gets its own source and destroys it at the end, so the pass casts exactly one
        // ray and the fade starts from 0.
        LensFlare* source = NewSource(Vector3f(0, 0, 20));
        source->SetDirectional(c.directional);
        // The ray for a directional source runs against its forward direction. Half a turn about y
        // makes forward -z, so the ray goes along +z and the direction check below holds for both
        // kinds of source.
        if (c.directional)
            source->GetGameObject().QueryComponent<Transform>()->SetRotation(Quaternionf(0, 1, 0, 0));   // forward is -z
        raycast.blockerLayer = c.blockerLayer;
        raycast.rays.clear();
        physics.syncs = 0;
        physics.autoSync = true;
        Frame();
        EXPECT_NEAR(Fade(source), c.expectedFade, 1e-5f) << c.blockerLayer << " " << c.directional;
        ASSERT_EQ(raycast.rays.size(), 1u);
        const FakeRaycast::RecordedRay& ray = raycast.rays[0];
        EXPECT_EQ(ray.mask, ~6u);
        EXPECT_EQ(ray.triggerRule, 0);
        EXPECT_FALSE(ray.autoSyncDuringCast) << "rays from jobs never synchronise transforms";
        EXPECT_TRUE(physics.autoSync) << "the setting is restored";
        // The fake counts only while the setting is on, so 1 means that the pass synchronised once
        // by itself before turning the setting off for the rays.
        EXPECT_EQ(physics.syncs, 1);
        EXPECT_NEAR(ray.ray.direction.z, 1.0f, 1e-5f) << "toward the source";
        // A positional source is tested over its distance to the camera, here 20. A directional
        // one has no meaningful distance and uses the fixed ray length.
        EXPECT_NEAR(ray.distance, c.directional ? kDirectionalFlareRayLength : 20.0f, 1e-3f);
        DestroyObjectChecked(source);
    }
}

// No physics or raycast interface is installed here, so the pass has to manage without rays: the
// source ahead gains its 0.3, while the one too far away and the one off to the side stay at 0.
TEST_F(FlareRegistryTest, WithoutPhysicsTheViewportAloneDecides)
{
    LensFlare* visible = NewSource(Vector3f(0, 0, 10));
    LensFlare* beyondFar = NewSource(Vector3f(0, 0, 5000));
    LensFlare* aside = NewSource(Vector3f(100, 0, 10));
    Frame();
    EXPECT_NEAR(Fade(visible), 0.3f, 1e-5f);
    EXPECT_EQ(Fade(beyondFar), 0.0f);
    EXPECT_EQ(Fade(aside), 0.0f);
}

// Disabling the first source frees its slot and the third takes it over. The slot's old fade of
// 0.3 must be cleared in the camera's list, or the new flare would start partly visible; the
// second source's fade must survive this.
TEST_F(FlareRegistryTest, AReusedHandleStartsFadedOutForEveryCamera)
{
    LensFlare* first = NewSource(Vector3f(0, 0, 10));
    LensFlare* second = NewSource(Vector3f(0, 0, 10));
    Frame();
    const int32_t handle = first->GetHandle();
    EXPECT_GT(Fade(first), 0.0f);
    first->SetEnabled(false);
    EXPECT_EQ(first->GetHandle(), -1);
    LensFlare* third = NewSource(Vector3f(0, 0, 10));
    EXPECT_EQ(third->GetHandle(), handle);
    EXPECT_EQ(Fade(third), 0.0f);
    EXPECT_GT(Fade(second), 0.0f);
    // The freed slot was filled again rather than a third one appended.
    EXPECT_EQ(FlareManager::Get().GetEntryCount(), 2u);
}

// The pass works for the current camera. When that camera has no fade list, neither the update nor
// the rendering may create one or touch the first camera's list, so the fade stays at 0.3 instead
// of reaching 0.6.
TEST_F(FlareRegistryTest, ACameraWithoutAFlareLayerMovesNoFade)
{
    LensFlare* source = NewSource(Vector3f(0, 0, 10));
    Frame();
    Camera* other = NewCamera();
    MakeCurrent(other);
    Frame();
    FlareManager::Get().RenderFlares(other->GetWorldToCameraMatrix());
    EXPECT_NEAR(Fade(source), 0.3f, 1e-5f);
    EXPECT_FALSE(FlareManager::Get().HasCamera(other->GetInstanceID()));
}

// Covers a negative handle, one beyond the end and one whose slot has been freed. The source holds
// slot 0, so the added flare gets 1 and leaves that slot unused. Update and remove each log once,
// which gives two messages for each handle.
TEST_F(FlareRegistryTest, UnregisteredHandlesAreRefused)
{
    LensFlare* source = NewSource(Vector3f(0, 0, 10));
    FlareManager& manager = FlareManager::Get();
    const int32_t stale = manager.AddFlare();
    manager.RemoveFlare(stale);
    for (int32_t handle : {-1, 57, stale})
    {
        LogCapture log;
        manager.UpdateFlareByID(handle, 5, nullptr, true, ColorRGBAf(1, 0, 0, 1), 9.0f, 1.0f, 1, 0);
        manager.RemoveFlare(handle);
        EXPECT_EQ(log.Count("is not registered"), 2u) << handle;
    }
    // Removing a flare keeps its slot in the list, so the count stays at 2. The refused update
    // must not have written its flare ID 5 into the unused slot.
    ASSERT_EQ(manager.GetEntryCount(), 2u);
    EXPECT_FALSE(manager.GetEntry(size_t(stale)).inUse);
    EXPECT_EQ(manager.GetEntry(size_t(stale)).flare, kInstanceIDNone);
    EXPECT_TRUE(manager.GetEntry(size_t(source->GetHandle())).inUse);
}

// Fade lists are keyed by the camera's instance ID, so a destroyed camera has to take its list
// with it.
TEST_F(FlareRegistryTest, ADestroyedCameraLeavesNoFadeListBehind)
{
    LensFlare* source = NewSource(Vector3f(0, 0, 10));
    Frame();
    const InstanceID old = camera->GetInstanceID();
    EXPECT_TRUE(FlareManager::Get().HasCamera(old));
    // The current camera is cleared and the object leaves the fixture's list before it is
    // destroyed, so neither keeps a dangling pointer.
    MakeCurrent(nullptr);
    GameObject* go = &camera->GetGameObject();
    objects.erase(std::find(objects.begin(), objects.end(), go));
    DestroyGameObjectHierarchy(*go);
    EXPECT_FALSE(FlareManager::Get().HasCamera(old));
    EXPECT_EQ(FlareManager::Get().GetCameraCount(), 0u);

    // A camera that arrives after the source still gets a fade for it, starting at 0.
    Camera* fresh = NewCamera(false);
    fresh->GetGameObject().AppendComponent(NewObject<FlareLayer>());
    fresh->GetGameObject().Activate();
    EXPECT_EQ(FlareManager::Get().GetCameraCount(), 1u);
    EXPECT_EQ(FlareManager::Get().GetFade(fresh->GetInstanceID(), source->GetHandle()), 0.0f);
}

// Disabling the layer drops the camera's whole list and enabling it builds a new one. After two
// frames at 0.6 the next frame therefore gives 0.3, not 0.9.
TEST_F(FlareRegistryTest, AFlareLayerEnabledAgainStartsEveryFadeAtZero)
{
    LensFlare* source = NewSource(Vector3f(0, 0, 10));
    Frame();
    Frame();
    EXPECT_NEAR(Fade(source), 0.6f, 1e-5f);
    layer->SetEnabled(false);
    EXPECT_FALSE(FlareManager::Get().HasCamera(camera->GetInstanceID()));
    layer->SetEnabled(true);
    EXPECT_EQ(Fade(source), 0.0f);
    Frame();
    EXPECT_NEAR(Fade(source), 0.3f, 1e-5f);
}

// While the object is inactive the component has no handle, so the brightness is only kept in the
// component and reaches the entry on activation. Once registered, a setter writes through at once,
// as the colour shows.
TEST_F(FlareRegistryTest, SettersReachTheRegistryOnlyWhileRegistered)
{
    LensFlare* source = NewComponentAt<LensFlare>(Vector3f(0, 0, 10), false);
    source->SetBrightness(4.0f);
    EXPECT_EQ(source->GetHandle(), -1);
    source->GetGameObject().Activate();
    ASSERT_NE(source->GetHandle(), -1);
    // The reference points into the registry's storage. It stays usable here because no flare is
    // added after it is taken.
    const FlareEntry& entry = FlareManager::Get().GetEntry(size_t(source->GetHandle()));
    EXPECT_EQ(entry.brightness, 4.0f);
    EXPECT_EQ(entry.fadeSpeed, 3.0f);
    // Bits 1 and 2, the two layers ignored by default. The layer bit below is 1 << 0, as the
    // object is on layer 0.
    EXPECT_EQ(entry.ignoreLayers, 6u);
    EXPECT_EQ(entry.layerBit, 1u);
    EXPECT_EQ(entry.flare, kInstanceIDNone);
    source->SetColor(ColorRGBAf(0.5f, 0.25f, 1, 1));
    EXPECT_EQ(entry.color.g, 0.25f);
}
}
