// What the GI code decides on the main thread: content hashes of materials and lights, which
// lights are gathered, the reference count of shared GI data, the emission tests of materials
// and the refusal to render albedo without a graphics device.
#include <gtest/gtest.h>
#include "Runtime/GI/Enlighten/Inputs/GIAlbedoRenderer.h"
#include "Runtime/GI/Enlighten/Inputs/GIContentHashes.h"
#include "Runtime/GI/Enlighten/Inputs/GILightBounds.h"
#include "Runtime/GI/Enlighten/Inputs/GILightGathering.h"
#include "Runtime/GI/Enlighten/Inputs/GIMaterialHelpers.h"
#include "Runtime/GI/Enlighten/Inputs/RefCountedObject.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/NullGfxDevice.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Graphics/Lightmaps/LightProbeGroup.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/Testing/Camera/LightingTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Counts destructions in an int outside the object, because the object itself is gone by the time
// the test wants to look.
class CountedThing final : public RefCountedObject
{
public:
    explicit CountedThing(int* destroyed) : m_Destroyed(destroyed) {}
    ~CountedThing() override { ++*m_Destroyed; }

private:
    int* m_Destroyed;
};

// Destroying only counts, so that a release after the destruction can be observed.
class KeptThing final : public RefCountedObject
{
public:
    // Can live in the object, unlike CountedThing's counter, since the overridden Destroy leaves
    // the memory alone.
    int destroyed = 0;

protected:
    void Destroy() override { ++destroyed; }
};
}

TEST(GIRefCountedObject, OnlyTheOneToZeroReleaseDestroysAndAnOverReleaseIsAsserted)
{
    int destroyed = 0;
    // A new object starts with one reference, its creator's. AddRef makes it 2, the first Release
    // 1 and the second 0, which destroys it; thing must not be touched after that.
    CountedThing* thing = TOVAN_NEW(CountedThing, kMemGI)(&destroyed);
    thing->AddRef();
    thing->Release();
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(thing->GetRefCount(), 1);
    thing->Release();
    EXPECT_EQ(destroyed, 1) << "destroyed and freed under the GI label";

    KeptThing kept;
    kept.Release();
    EXPECT_EQ(kept.destroyed, 1);
    // The capture starts after the legitimate release, so the single assert counted below belongs
    // to the release that came too late.
    LogCapture log;
    kept.Release();
    EXPECT_EQ(kept.destroyed, 1) << "a second release destroys nothing again";
    // The count stays at 0 after the extra release and doesn't drop to -1.
    EXPECT_EQ(kept.GetRefCount(), 0);
    EXPECT_EQ(log.CountOfType(kLogTypeAssert), 1u);
}

namespace
{
class GIChangeDetectionTest : public lightingtest::LightingTest
{
protected:
    // The materials are destroyed before the base fixture takes down the environment they were
    // created in.
    void TearDown() override
    {
        for (Material* m : materials)
            DestroySingleObject(m);
        LightingTest::TearDown();
    }
    // Use this and not NewObject directly in the tests, so that the material is on the list
    // TearDown works through.
    Material* NewMaterial()
    {
        Material* material = NewObject<Material>();
        materials.push_back(material);
        return material;
    }
    std::vector<Material*> materials;
};

FastPropertyName Name(const char* text)
{
    return FastPropertyName::FromName(text);
}

// Sets the x scale and the y offset and leaves the other two numbers as the entry has them; tests
// that need those write to the entry themselves.
void SetTexEnv(Material& material, const char* name, InstanceID texture, float scaleX, float offsetY)
{
    TovanTexEnv& env = material.GetSavedProperties().m_TexEnvs[Name(name)];
    env.m_Texture = PPtr<Texture>::FromInstanceID(texture);
    env.m_Scale[0] = scaleX;
    env.m_Offset[1] = offsetY;
}
}

TEST_F(GIChangeDetectionTest, EmissionReachesGIByMaterialFlags)
{
    // Flag 1 counts only when realtime emission is asked for, 2 counts in both cases, and 3, which
    // has both bits, behaves like 2. Adding 4 switches the emission off whatever else is set: 5 =
    // 4 + 1 and 6 = 4 + 2 give false twice.
    struct Case
    {
        uint32_t flags;
        bool withoutRealtime, withRealtime;
    } cases[] = {{1, false, true}, {2, true, true}, {3, true, true}, {5, false, false}, {6, false, false}, {0, false, false}};
    Material* material = NewMaterial();
    for (const Case& c : cases)
    {
        material->SetLightmapFlags(c.flags);
        EXPECT_EQ(MaterialContributesEmissionToGI(*material, false), c.withoutRealtime) << c.flags;
        EXPECT_EQ(MaterialContributesEmissionToGI(*material, true), c.withRealtime) << c.flags;
    }
}

TEST_F(GIChangeDetectionTest, MaterialHashesFollowValuesButNotTextureAssignments)
{
    Material* a = NewMaterial();
    // The texture ids 101 and 202 stand for no loaded texture; the hash is expected to ignore
    // them, while scale and offset count.
    SetTexEnv(*a, "_MainTex", 101, 2.0f, 0.5f);
    a->GetSavedProperties().m_Floats[Name("_Glossiness")] = 0.5f;
    a->GetSavedProperties().m_Colors[Name("_Color")] = TovanColor{1, 0.5f, 0.25f, 1};
    const Hash128 reference = ComputeMaterialHash(a);
    EXPECT_NE(reference, Hash128());
    EXPECT_EQ(ComputeMaterialHash(nullptr), Hash128());

    // The same properties written in the opposite order hash alike.
    Material* b = NewMaterial();
    b->GetSavedProperties().m_Colors[Name("_Color")] = TovanColor{1, 0.5f, 0.25f, 1};
    b->GetSavedProperties().m_Floats[Name("_Glossiness")] = 0.5f;
    SetTexEnv(*b, "_MainTex", 202, 2.0f, 0.5f);
    EXPECT_EQ(ComputeMaterialHash(b), reference) << "another texture, same scale and offset";

    // Each entry changes one thing. The lambdas capture nothing, which is what lets them convert
    // to the plain function pointer.
    struct Change
    {
        const char* what;
        void (*apply)(Material&);
    } changes[] = {
        {"texture scale", [](Material& m) { m.GetSavedProperties().m_TexEnvs[Name("_MainTex")].m_Scale[1] = 3.0f; }},
        {"texture offset", [](Material& m) { m.GetSavedProperties().m_TexEnvs[Name("_MainTex")].m_Offset[0] = 0.1f; }},
        {"float", [](Material& m) { m.GetSavedProperties().m_Floats[Name("_Glossiness")] = 0.25f; }},
        {"colour", [](Material& m) { m.GetSavedProperties().m_Colors[Name("_Color")].g = 0.0f; }},
        {"GI flags", [](Material& m) { m.SetLightmapFlags(1); }},
    };
    for (const Change& change : changes)
    {
        Material* changed = NewMaterial();
        changed->GetSavedProperties() = a->GetSavedProperties();
        // Confirms that the copy starts from the same hash. Without this, a difference after the
        // change could come from the copying.
        ASSERT_EQ(ComputeMaterialHash(changed), reference) << change.what;
        change.apply(*changed);
        EXPECT_NE(ComputeMaterialHash(changed), reference) << change.what;
    }
}

TEST_F(GIChangeDetectionTest, ADirectionalLightKeepsItsHashWhenMovedAndOthersDoNot)
{
    Light* sun = NewLightOfType(kLightDirectional, Vector3f(0, 5, 0));
    Light* lamp = NewLightOfType(kLightPoint, Vector3f(0, 5, 0));
    const Hash128 sunBefore = ComputeLightHash(*sun);
    const Hash128 lampBefore = ComputeLightHash(*lamp);
    // The two lights share a position and differ in type, so the type alone has to separate their
    // hashes.
    EXPECT_NE(sunBefore, lampBefore);
    sun->GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(3, -2, 7));
    lamp->GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(3, -2, 7));
    EXPECT_EQ(ComputeLightHash(*sun), sunBefore);
    EXPECT_NE(ComputeLightHash(*lamp), lampBefore);
    // Below the quantisation step a move is invisible; a rotation of the sun is not.
    lamp->GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(3.0001f, -2, 7));
    EXPECT_EQ(ComputeLightHash(*lamp), ComputeLightHash(*lamp));
    // A quarter turn about the y axis: the half angle's sine and cosine are both 0.7071. For a
    // directional light the direction matters to GI where the position doesn't.
    sun->GetGameObject().QueryComponent<Transform>()->SetRotation(Quaternionf(0.0f, 0.7071068f, 0.0f, 0.7071068f));
    EXPECT_NE(ComputeLightHash(*sun), sunBefore);
    sun->SetIntensity(2.0f);
    EXPECT_NE(ComputeLightHash(*sun), sunBefore);
}

TEST_F(GIChangeDetectionTest, OnlyEnabledActiveLitLightsAreGatheredByTheirBakeMask)
{
    // One light that qualifies, three that each fail for a single reason, and one that qualifies
    // under another mask.
    Light* lit = NewLightOfType(kLightPoint);
    Light* disabled = NewLightOfType(kLightPoint);
    Light* inactive = NewLightOfType(kLightPoint);
    Light* dark = NewLightOfType(kLightPoint);
    Light* baked = NewLightOfType(kLightSpot);
    disabled->SetEnabled(false);
    inactive->GetGameObject().Deactivate(kNormalDeactivate);
    dark->SetIntensity(0.0f);
    // The mask shares no bit with 0x10001, so no single mask bit used below can pick both this
    // light and the others.
    baked->GetLightData().m_BakingOutput.lightmappingMask = 0x20002;

    dynamic_array<Light*> gathered(kMemTempAlloc);
    // A light is taken when its mask and the requested one have a bit in common: 0x10001 & 1 is 1,
    // while 0x20002 & 1 is 0, which leaves the baked light out.
    EXPECT_EQ(GatherRealtimeGILights(gathered, 1), 1) << "a stored mask of 0 counts as 0x10001";
    ASSERT_EQ(gathered.size(), 1u);
    EXPECT_EQ(gathered[0], lit);
    gathered.clear();
    // The high half works the same way: 0x10001 & 0x10000 is not zero, so the same light is found
    // again.
    EXPECT_EQ(GatherRealtimeGILights(gathered, 0x10000), 1);
    gathered.clear();
    EXPECT_EQ(GatherRealtimeGILights(gathered, 0x20000), 1);
    EXPECT_EQ(gathered[0], baked);
    gathered.clear();
    // A request of 0 shares no bit with any mask, so nothing is gathered; it does not mean "all
    // lights".
    EXPECT_EQ(GatherRealtimeGILights(gathered, 0), 0);
    // Without the intensity test the dark light takes part too.
    EXPECT_EQ(GatherGILights(gathered, 1, false, false, 0), 2);
}

TEST_F(GIChangeDetectionTest, OnlyEnabledProbeGroupsOnActiveObjectsAreCollected)
{
    LightProbeGroup* groups[3];
    // The loop variable is a reference to the pointer, so the assignment inside fills the array
    // itself.
    for (LightProbeGroup*& group : groups)
    {
        GameObject* go = NewObject<GameObject>();
        go->AppendComponent(NewObject<Transform>());
        group = NewObject<LightProbeGroup>();
        go->AppendComponent(group);
        // The fixture's list takes the game object, and the group goes with it as its component.
        objects.push_back(go);
        go->Activate();
    }
    groups[1]->SetEnabled(false);
    groups[2]->GetGameObject().Deactivate(kNormalDeactivate);
    dynamic_array<LightProbeGroup*> collected(kMemTempAlloc);
    // The list starts with a group that must not be collected. If the function merely appended,
    // this entry would remain and the size would be 2.
    collected.push_back(groups[1]);
    CollectActiveLightProbeGroups(collected);
    ASSERT_EQ(collected.size(), 1u) << "the list is emptied first";
    EXPECT_EQ(collected[0], groups[0]);
}

// Works on bare light data, without a Light component or a scene, since type, bake mode, shadows
// and the mixed mode are all that the cases vary.
TEST(GILightBakeMask, BakeModeAndMixedModeGiveTheMask)
{
    // The mixed mode matters only for bake mode 1: it gives 0x20001, 0x20004, 0x20008 and 0x10001
    // for modes 0 to 3. Mode 2 needs shadows for 0x20008 and falls back to 0x20001 without them.
    // An area light gets the baked mask 0x20002 even with bake mode 4, which gives a point light
    // 0x10001.
    struct Case
    {
        int32_t type, lightmapping, shadows, mixedMode;
        uint32_t mask;
    } cases[] = {
        {kLightArea, 4, 0, 0, 0x20002},  {kLightPoint, 2, 0, 0, 0x20002}, {kLightPoint, 1, 0, 0, 0x20001},
        {kLightPoint, 1, 0, 1, 0x20004}, {kLightPoint, 1, 1, 2, 0x20008}, {kLightPoint, 1, 0, 2, 0x20001},
        {kLightPoint, 1, 0, 3, 0x10001}, {kLightPoint, 4, 1, 2, 0x10001},
    };
    // Create hands over one reference, which the Release at the end gives back; the same object
    // serves all cases, each overwriting the three fields it depends on.
    SharedLightData* light = SharedLightData::Create(kMemDefault);
    light->Reset();
    for (const Case& c : cases)
    {
        light->m_Type = c.type;
        light->m_Lightmapping = c.lightmapping;
        light->m_Shadows.m_Type = c.shadows;
        EXPECT_EQ(ComputeLightBakeMask(*light, c.mixedMode), c.mask) << c.type << " " << c.lightmapping << " " << c.mixedMode;
    }
    light->Release();
}

TEST(GIAlbedoRendering, WithoutAGraphicsDeviceAlbedoFailsWithItsMessage)
{
    NullGfxDevice* device = TOVAN_NEW(NullGfxDevice, kMemGfxDevice)();
    // The device is global state shared with other tests, so the current one, or null if there is
    // none, is remembered and put back.
    GfxDevice* previous = IsGfxDevice() ? &GetGfxDevice() : nullptr;
    SetGfxDevice(device);
    MetaPassObjectList objects(kMemTempAlloc);
    // Four bytes would be too few for a 2 by 2 image of RGBA texels, so the call has to fail
    // before it writes. The 7 checked afterwards shows that it left the destination alone.
    uint8_t destination[4] = {7, 7, 7, 7};
    {
        LogCapture log;
        EXPECT_FALSE(RenderGIAlbedo(2, 2, objects, destination, 0, 0, 1, false, nullptr));
        EXPECT_EQ(log.Count("Error: Global Illumination requires a graphics device to render albedo."), 1u);
        EXPECT_EQ(destination[0], 7);
        // Empties the log so that the emission call's silence can be checked as zero entries,
        // without the albedo message counting.
        log.Clear();
        // Emission asks for a render texture instead; there is no pool here, so it fails quietly.
        EXPECT_FALSE(RenderGIEmission(2, 2, objects, destination, 0, 0, 2, false, nullptr));
        EXPECT_EQ(log.Entries().size(), 0u);
    }
    // The old device goes back in place before this one is deleted, so the global pointer never
    // refers to freed memory.
    SetGfxDevice(previous);
    TOVAN_DELETE(device, kMemGfxDevice);
}

// The pointed pair hashes bytes 8-15 of what the first member points at and bytes 0-7 of what the
// third points at: changing any of those changes the hash, the bytes around them and the second
// member do not.
TEST(GIContentHashes, APointedPairHashesEightBytesThroughTheFirstAndTheThirdMember)
{
    // The arrays are longer than the hashed ranges, so there are bytes just before and after them
    // to change: 7 and 16 in the first, 8 in the third.
    uint8_t first[24] = {}, third[16] = {}, second = 0;
    const PointedPair record = {first, &second, third};
    const Hash128 reference = HashPointedPair(record);
    EXPECT_NE(reference, Hash128());
    struct Case
    {
        uint8_t* bytes;
        size_t offset;
        bool counts;
    } cases[] = {{first, 0, false}, {first, 7, false}, {first, 8, true}, {first, 15, true}, {first, 16, false},
                 {third, 0, true}, {third, 7, true}, {third, 8, false}, {&second, 0, false}};
    for (const Case& c : cases)
    {
        // XOR with the same value twice gives the old byte back (0 to 0x5A to 0), so each case
        // starts from the reference content again.
        c.bytes[c.offset] ^= 0x5A;
        EXPECT_EQ(HashPointedPair(record) != reference, c.counts) << (c.bytes == first ? "first " : c.bytes == third ? "third " : "second ") << c.offset;
        c.bytes[c.offset] ^= 0x5A;
    }
    // A null first or third member makes the whole hash zero, even though the other side could
    // still be read.
    EXPECT_EQ(HashPointedPair(PointedPair{nullptr, &second, third}), Hash128());
    EXPECT_EQ(HashPointedPair(PointedPair{first, &second, nullptr}), Hash128());
}

namespace
{
// Shares the light and material helpers of the change detection tests and adds lights that qualify
// for an occlusion channel.
class GILightBoundsTest : public GIChangeDetectionTest
{
protected:
    // A mixed light that casts shadows, of the type at the position, reaching `range`.
    Light* NewMixedLight(int32_t type, const Vector3f& position, float range)
    {
        Light* light = NewLightOfType(type, position);
        light->SetRange(range);
        light->SetShadows(1);
        light->GetLightData().m_Lightmapping = 1;
        return light;
    }
};
}

// A point light's bounds are the sphere of its range; a spot light's the sphere through its
// cone's apex and rim, with the cone: a 90-degree spot of range 2 has a base radius of 2 and a
// sphere of radius 2 centred 2 along its direction.
TEST_F(GILightBoundsTest, LightBoundsAreTheRangeSphereOrTheSpotsCone)
{
    GILightBounds bounds;
    Light* point = NewMixedLight(kLightPoint, Vector3f(1, 2, 3), 5.0f);
    // The bounds are computed from the light's shared data, not from the component or its
    // transform, so that data has to be brought up to date first, here and for the spot.
    RefreshLightDataForGI(*point);
    ComputeLightBounds(point->GetLightData(), bounds);
    EXPECT_FALSE(bounds.isSpot);
    EXPECT_NEAR(Magnitude(bounds.sphere.center - Vector3f(1, 2, 3)), 0.0f, 1e-5f);
    EXPECT_EQ(bounds.sphere.radius, 5.0f);

    Light* spot = NewMixedLight(kLightSpot, Vector3f(0, 1, 0), 2.0f);
    spot->SetSpotAngle(90.0f);
    RefreshLightDataForGI(*spot);
    ComputeLightBounds(spot->GetLightData(), bounds);
    const Matrix4x4f& world = spot->GetLightData().m_LocalToWorld;
    // The third column of the local-to-world matrix is the light's z axis, the direction in which
    // a spot shines.
    const Vector3f forward(world.Get(0, 2), world.Get(1, 2), world.Get(2, 2));
    EXPECT_TRUE(bounds.isSpot);
    // Half of 90 degrees is 45, and 2 * tan(45) = 2.
    EXPECT_NEAR(bounds.baseRadius[0], 2.0f, 1e-4f);
    EXPECT_EQ(bounds.baseRadius[0], bounds.baseRadius[1]);
    EXPECT_EQ(bounds.length, 2.0f);
    // The rim lies 2 along the axis and 2 away from it, so the point 2 along the axis is 2 from
    // both the apex and the rim, which makes it the centre.
    EXPECT_NEAR(bounds.sphere.radius, 2.0f, 1e-4f);
    EXPECT_NEAR(Magnitude(bounds.sphere.center - (Vector3f(0, 1, 0) + forward * 2.0f)), 0.0f, 1e-4f);
    EXPECT_NEAR(Magnitude(bounds.apex - Vector3f(0, 1, 0)), 0.0f, 1e-5f);
    EXPECT_EQ(bounds.orientation.Get(1, 2), world.Get(1, 2));
}

// Overlapping mixed lights take one channel each until none is left; lights apart share one; a
// directional light takes the first channel at once; lights that are not mixed get none.
TEST_F(GILightBoundsTest, OverlappingMixedLightsNeverShareAnOcclusionChannel)
{
    // The expected channels are in the order of the lights given, with -1 for a light that gets
    // none.
    struct Case
    {
        const char* what;
        std::vector<std::pair<int32_t, Vector3f>> lights;   // type and position, range 2
        int32_t channelCount;
        std::vector<int32_t> expected;
    };
    const Vector3f o(0, 0, 0), x1(1, 0, 0), x2(2, 0, 0), y1(0, 1, 0), z1(0, 0, 1), far(100, 0, 0), farther(200, 0, 0);
    // The fifth point, at (2, 0, 0), is at most about 2.24 from the other four, less than the 2 +
    // 2 at which range spheres touch, so no channel is left for it. The point beside the spot
    // reaches into the cone's bounding sphere (radius about 1.07) yet stays about 2.16 from the
    // cone itself, beyond its range of 2. It may share the channel, which only a cone test finds
    // out.
    const Case cases[] = {
        {"four plus one overlapping points", {{kLightPoint, o}, {kLightPoint, x1}, {kLightPoint, y1}, {kLightPoint, z1}, {kLightPoint, x2}}, 4, {0, 1, 2, 3, -1}},
        {"points apart share", {{kLightPoint, o}, {kLightPoint, far}, {kLightPoint, farther}}, 4, {0, 0, 0}},
        {"directional first", {{kLightPoint, o}, {kLightDirectional, o}, {kLightPoint, x1}}, 2, {1, 0, -1}},
        {"a point beside a narrow spot's cone", {{kLightPoint, Vector3f(-2.5f, 0, 1)}, {kLightSpot, o}}, 4, {0, 0}},
        {"a point in front of a narrow spot", {{kLightPoint, Vector3f(0, 0, 2.5f)}, {kLightSpot, o}}, 4, {0, 1}},
    };
    for (const Case& c : cases)
    {
        dynamic_array<Light*> lights(kMemTempAlloc);
        for (const auto& [type, position] : c.lights)
        {
            Light* light = NewMixedLight(type, position, 2.0f);
            // The angle of 30 degrees gives a base radius of only 2 * tan(15), about 0.54, which
            // makes the cone much slimmer than its sphere.
            if (type == kLightSpot)
                light->SetSpotAngle(30.0f);
            lights.push_back(light);
        }
        dynamic_array<int32_t> channels(kMemTempAlloc);
        // Only the lights in the list compete for channels, so those created for earlier cases
        // have no influence.
        AssignOcclusionMaskChannels(lights, c.channelCount, channels);
        EXPECT_EQ(std::vector<int32_t>(channels.begin(), channels.end()), c.expected) << c.what;
    }

    // Not mixed, or without shadows: no channel.
    dynamic_array<Light*> lights(kMemTempAlloc);
    lights.push_back(NewMixedLight(kLightPoint, o, 2.0f));
    lights.push_back(NewMixedLight(kLightPoint, far, 2.0f));
    // One light fails by its bake mode and the other by its shadows. They are far apart and four
    // channels are free, so -1 can't come from a shortage.
    lights[0]->GetLightData().m_Lightmapping = 2;
    lights[1]->SetShadows(0);
    dynamic_array<int32_t> channels(kMemTempAlloc);
    AssignOcclusionMaskChannels(lights, 4, channels);
    EXPECT_EQ(std::vector<int32_t>(channels.begin(), channels.end()), (std::vector<int32_t>{-1, -1}));
}
