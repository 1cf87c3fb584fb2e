// The reflection probe component and the probes manager's data: settings limits, the texture a
// probe supplies, its stored form's upgrades, slots and the default reflection.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include "Runtime/Camera/Probes/ReflectionProbes.h"
#include "Runtime/Camera/Probes/Tests/ProbeTestSupport.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/Cubemap.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Objects/StoredLayoutSupport.h"

using namespace probetest;

namespace
{
const char* const kImportanceMessage = "Reflection Probe importance should be positive. The new value will be 0.";

// Keeps the textures a test makes and destroys them before the base fixture is torn down.
class ReflectionProbeTest : public ProbeTest
{
protected:
    void TearDown() override
    {
        for (Object* texture : textures)
            DestroySingleObject(texture);
        ProbeTest::TearDown();
    }
    RenderTexture* NewTexture()
    {
        RenderTexture* texture = NewObject<RenderTexture>();
        texture->Reset();
        textures.push_back(texture);
        return texture;
    }
    std::vector<Object*> textures;
};

// Each setting is first pushed out of its range, and CheckConsistency brings it back: far 0.2 with
// near 0.3 becomes near + 0.00001, a resolution of 1 becomes 2, and negative amounts become 0.
TEST_F(ReflectionProbeTest, ConsistencyCheckKeepsTheSettingsUsable)
{
    ReflectionProbe* probe = NewProbe(Vector3f(0, 0, 0));
    probe->SetNearClip(0.3f);
    probe->SetFarClip(0.2f);
    probe->SetResolution(1);
    probe->SetIntensity(-2.0f);
    probe->SetShadowDistance(-5.0f);
    probe->SetBlendDistance(-1.0f);
    probe->CheckConsistency();
    EXPECT_FLOAT_EQ(probe->GetFarClip(), 0.30001f);
    EXPECT_EQ(probe->GetResolution(), 2);
    EXPECT_EQ(probe->GetIntensity(), 0.0f);
    EXPECT_EQ(probe->GetShadowDistance(), 0.0f);
    EXPECT_EQ(probe->GetBlendDistance(), 0.0f);
    // NaN compares false with everything, so a plain test for values below 0 would let it through.
    probe->SetIntensity(std::nanf(""));
    probe->CheckConsistency();
    EXPECT_EQ(probe->GetIntensity(), 0.0f) << "a stored NaN intensity";
    // Near enough to 2^20 that the gap is lost in rounding: far still lies beyond it.
    probe->SetNearClip(1.0e6f);
    // Floats near 1000000 are 0.0625 apart, so adding 0.00001 gives the near value back and the
    // far plane needs a larger step.
    probe->SetFarClip(2.0f);
    probe->CheckConsistency();
    EXPECT_GT(probe->GetFarClip(), probe->GetNearClip());
}

// 70000 - 65536 = 4464 is stored silently. 40000 - 65536 = -25536 is negative in 16 bits, so it
// becomes 0 with a message, just as -3 does.
TEST_F(ReflectionProbeTest, ScriptImportanceKeepsItsLow16BitsAndNeverGoesNegative)
{
    struct Case
    {
        int32_t script;
        int16_t stored;
        size_t messages;
    };
    const Case cases[] = {{-3, 0, 1}, {70000, 4464, 0}, {40000, 0, 1}, {2, 2, 0}};
    ReflectionProbe* probe = NewProbe(Vector3f(0, 0, 0));
    for (const Case& c : cases)
    {
        LogCapture log;
        probe->SetImportance(ReflectionProbeImportanceFromScript(c.script));
        EXPECT_EQ(probe->GetImportance(), c.stored) << c.script;
        EXPECT_EQ(log.Count(kImportanceMessage), c.messages) << c.script;
    }
    LogCapture log;
    // The second call reports again though the stored value is already 0: the message depends on
    // the argument, not on a change.
    probe->SetImportance(-3);
    probe->SetImportance(-3);
    EXPECT_EQ(log.Count(kImportanceMessage), 2u) << "reported at every call";
}

// The x size of -4 gives an extent of 2, and the offset of 1 on y lifts the centre from 2 to 3.
TEST_F(ReflectionProbeTest, TheBoxIsCentredOnTheOffsetPositionWithHalfTheAbsoluteSize)
{
    ReflectionProbe* probe = NewProbe(Vector3f(1, 2, 3), Vector3f(-4, 2, 2));
    probe->SetBoxOffset(Vector3f(0, 1, 0));
    const AABB bounds = probe->GetWorldBounds();
    EXPECT_TRUE(cameratest::Near(bounds.m_Extent, Vector3f(2, 1, 1)));
    EXPECT_TRUE(cameratest::Near(bounds.m_Center, Vector3f(1, 3, 3)));
}

// Both reads use the same bytes and only the version differs. Version 1 runs 0.5 through the
// linear-to-gamma curve, 1.055 * 0.5^(1/2.4) - 0.055 = 0.7354, while version 2 takes 0.5 as it
// stands.
TEST_F(ReflectionProbeTest, VersionOneIntensityIsReadAsAGammaValue)
{
    ReflectionProbe* source = NewProbe(Vector3f(0, 0, 0));
    source->SetIntensity(0.5f);
    storedlayout::StoredObject stored;
    storedlayout::Store(*source, stored);
    stored.tree.GetNodesForWriting()[0].m_Version = 1;
    ReflectionProbe* target = NewProbe(Vector3f(0, 0, 0));
    ASSERT_TRUE(storedlayout::SafeRead(stored, *target));
    EXPECT_NEAR(target->GetIntensity(), 0.7354f, 1e-3f);

    stored.tree.GetNodesForWriting()[0].m_Version = 2;
    ASSERT_TRUE(storedlayout::SafeRead(stored, *target));
    EXPECT_FLOAT_EQ(target->GetIntensity(), 0.5f);
}

TEST_F(ReflectionProbeTest, ARealtimeProbeWithoutHDRFormatTurnsHDROff)
{
    // The device names format 2 as its HDR format and the capabilities deny it, which is what
    // AwakeFromLoad has to notice.
    device->answers.GetDefaultHDRRTFormat = [] { return 2; };
    GetGraphicsCaps().renderTextureFormatSupport[2] = false;
    ReflectionProbe* probe = NewProbe(Vector3f(0, 0, 0));
    probe->SetMode(kReflectionProbeModeRealtime);
    probe->SetRefreshMode(kReflectionProbeRefreshViaScripting);
    LogCapture log;
    probe->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_TRUE(log.Contains("HDR Render Texture not supported, disabling HDR on reflection probe."));
    EXPECT_FALSE(probe->GetHDR());

    GetGraphicsCaps().renderTextureFormatSupport[2] = true;
    // The first awake cleared the setting, so it must be set again before the supported case can
    // show that it stays.
    probe->SetHDR(true);
    LogCapture quiet;
    probe->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_TRUE(probe->GetHDR());
    EXPECT_EQ(quiet.CountOfType(kLogTypeWarning), 0u);
}

// A new probe starts in baked mode, as the first check relies on. In realtime mode the baked
// texture stands in until a render is requested; no frame runs here, so the switch to the target
// comes with the request and not with a finished render.
TEST_F(ReflectionProbeTest, EachModeSuppliesItsTexture)
{
    RenderTexture* baked = NewTexture();
    RenderTexture* custom = NewTexture();
    RenderTexture* target = NewTexture();
    ReflectionProbe* probe = NewProbe(Vector3f(0, 0, 0));
    probe->SetBakedTexture(baked->GetInstanceID());
    probe->SetCustomBakedTexture(custom->GetInstanceID());
    EXPECT_EQ(probe->GetTexture(), baked->GetInstanceID());
    probe->SetMode(kReflectionProbeModeCustom);
    EXPECT_EQ(probe->GetTexture(), custom->GetInstanceID());

    probe->SetMode(kReflectionProbeModeRealtime);
    probe->SetRefreshMode(kReflectionProbeRefreshViaScripting);
    EXPECT_EQ(probe->GetTexture(), baked->GetInstanceID()) << "not rendered yet: the baked texture";
    (void)Probes().RenderProbe(*probe, kReflectionProbeAllFacesAtOnce, target->GetInstanceID(), false);
    EXPECT_EQ(probe->GetTexture(), target->GetInstanceID()) << "the target from the accepted request on";
}

// The planar probe is registered first, yet the cube probe gets slot 0: a place in GetProbes and a
// data slot are different numbers and must not be exchanged.
TEST_F(ReflectionProbeTest, OnlyCubeProbesTakeSlots)
{
    ReflectionProbe* planar = NewProbe(Vector3f(0, 0, 0));
    planar->SetProbeType(kReflectionProbeTypePlanar);
    ReflectionProbe* cube = NewProbe(Vector3f(5, 0, 0));
    Probes().RebuildProbeData();
    EXPECT_EQ(Probes().GetProbes().size(), 2u);
    ASSERT_EQ(Probes().GetContext().data.size(), 1u);
    EXPECT_EQ(Probes().GetContext().bounds.size(), 1u);
    EXPECT_EQ(cube->GetDataSlot(), 0);
    EXPECT_EQ(Probes().GetContext().data[0].probeInstanceID, cube->GetInstanceID());
    EXPECT_EQ(Probes().GetContext().data[0].valid, 1);
}

// Removal fills the gap with the last entry instead of shifting, so a, b, c becomes c, b. The
// removed probe loses its slot at once; the rebuild then numbers the others in the new order.
TEST_F(ReflectionProbeTest, RemovingTheFirstOfThreeMovesTheLastIntoItsPlace)
{
    ReflectionProbe* a = NewProbe(Vector3f(0, 0, 0));
    ReflectionProbe* b = NewProbe(Vector3f(1, 0, 0));
    ReflectionProbe* c = NewProbe(Vector3f(2, 0, 0));
    a->GetGameObject().Deactivate(kNormalDeactivate);
    EXPECT_EQ(a->GetDataSlot(), -1);
    ASSERT_EQ(Probes().GetProbes().size(), 2u);
    EXPECT_EQ(Probes().GetProbes()[0], c);
    EXPECT_EQ(Probes().GetProbes()[1], b);
    Probes().RebuildProbeData();
    EXPECT_EQ(c->GetDataSlot(), 0);
    EXPECT_EQ(b->GetDataSlot(), 1);
}

TEST_F(ReflectionProbeTest, ANewBakedTextureRewritesOnlyItsOwnSlot)
{
    NewProbe(Vector3f(0, 0, 0));
    NewProbe(Vector3f(1, 0, 0));
    ReflectionProbe* third = NewProbe(Vector3f(2, 0, 0));
    Probes().RebuildProbeData();
    ASSERT_EQ(third->GetDataSlot(), 2);
    // A copy, since the setter changes the context in place. No rebuild follows, so the new
    // texture must reach slot 2 directly from SetBakedTexture.
    const std::vector<ReflectionProbeData> before(Probes().GetContext().data.begin(), Probes().GetContext().data.end());
    RenderTexture* baked = NewTexture();
    third->SetBakedTexture(baked->GetInstanceID());
    const dynamic_array<ReflectionProbeData>& after = Probes().GetContext().data;
    EXPECT_EQ(after[2].textureInstanceID, baked->GetInstanceID());
    for (size_t slot = 0; slot < 2; ++slot)
        EXPECT_EQ(std::memcmp(&after[slot], &before[slot], sizeof(ReflectionProbeData)), 0) << slot;
}

// Mode 7 gets into the probe by patching its stored bytes and reading them back. Ten rebuilds and
// the final check together must log one message, and the mode ends as custom.
TEST_F(ReflectionProbeTest, AStoredUnknownModeIsReportedOnceAndClamped)
{
    ReflectionProbe* source = NewProbe(Vector3f(0, 0, 0));
    // A resolution no other field holds finds the mode: three fields before it.
    source->SetResolution(0x12345);
    storedlayout::StoredObject stored;
    storedlayout::Store(*source, stored);
    const int32_t marker = 0x12345, mode = 7;
    size_t offset = 0;
    while (offset + 4 <= stored.bytes.size() && std::memcmp(stored.bytes.data() + offset, &marker, 4) != 0)
        offset += 4;
    // Without a match the scan stops with fewer than four bytes left, and this fails before the
    // copy below could write to a wrong place.
    ASSERT_LT(offset + 4, stored.bytes.size());
    // Three fields of 4 bytes put the mode 12 bytes before the marker.
    std::memcpy(stored.bytes.data() + offset - 12, &mode, 4);
    ReflectionProbe* target = NewProbe(Vector3f(0, 0, 0));
    ASSERT_TRUE(storedlayout::SafeRead(stored, *target));
    ASSERT_EQ(target->GetMode(), 7);

    LogCapture log;
    for (int32_t frame = 0; frame < 10; ++frame)
        Probes().RebuildProbeData();
    target->CheckConsistency();
    EXPECT_EQ(log.Count("Unknown probe mode: 7"), 1u);
    EXPECT_EQ(target->GetMode(), kReflectionProbeModeCustom);
}

// With blend 0 the first sample has no weight and the second takes all; the second one's box is
// infinite, so it bounds nothing.
TEST_F(ReflectionProbeTest, WithoutProbesTheDefaultPairDescribesReflections)
{
    Probes().RebuildProbeData();
    const ReflectionProbesContext& context = Probes().GetContext();
    EXPECT_TRUE(context.bounds.empty());
    EXPECT_TRUE(context.data.empty());
    EXPECT_EQ(context.defaultBlend.probes[0].textureID, GetBuiltinBlackCubeTextureID());
    EXPECT_TRUE(std::isinf(context.defaultBlend.probes[1].boxExtents.x));
    EXPECT_EQ(context.defaultBlend.blend, 0.0f);

    // The lookup must fall back to the black cube and say so through the flag, which starts false
    // to show that it was written.
    Probes().SetDefaultReflection(123456, 1.0f);
    bool fallback = false;
    EXPECT_EQ(Probes().GetDefaultTexture(fallback), static_cast<Texture*>(GetBuiltinBlackCubeTexture()));
    EXPECT_TRUE(fallback) << "an id that resolves to nothing";
}
}
