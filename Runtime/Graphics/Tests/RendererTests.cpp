// The renderer interface's defaults and packed words, and the Renderer component's settings.
#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCapture.h"

using namespace rendertest;

namespace
{
// Answers the three overrides with zero, so a BaseRenderer can be built and checked on its own,
// with no game object, scene or renderer environment.
struct PlainInterface : BaseRenderer
{
    explicit PlainInterface(RendererType type) : BaseRenderer(type) {}
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 0; }
    int32_t GetMaterialID(int32_t) const override { return 0; }
};

class RendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureRendererEnvironment();
        renderer = NewRendererObject<TestStripRenderer>("Strip");
    }
    void TearDown() override { DestroyRendererObject(renderer); }
    Renderer* renderer = nullptr;
};
}

TEST(BaseRenderer, FreshInterfaceValues)
{
    PlainInterface r(kRendererLine);
    const RendererData& d = r.GetRendererData();
    // The top two bits hold the shadow casting mode and the rest the renderer type: mode 1 gives
    // 0x40, and the line type adds 7.
    EXPECT_EQ(d.typeByte, 0x47);
    EXPECT_EQ(d.flags, 5);
    EXPECT_EQ(d.probeFlags, kDynamicOccludeeBit);
    // 0xFFFF is the stored form of "no lightmap"; the getter checked further down turns it into
    // -1.
    EXPECT_EQ(d.lightmapIndex, 0xFFFF);
    EXPECT_EQ(d.realtimeLightmapIndex, 0xFFFF);
    EXPECT_EQ(d.lightmapScaleOffset, Vector4f(1, 1, 0, 0));
    EXPECT_EQ(d.realtimeLightmapScaleOffset, Vector4f(1, 1, 0, 0));
    // Layer and order each take 16 bits and are stored with 0x8000 added, so zero in both reads as
    // 0x80008000 and negative values sort below it as unsigned numbers.
    EXPECT_EQ(d.sortingKey, 0x80008000u);
    // The upper 20 bits are the group index, all ones here, and the lower 12 bits are the order
    // within the group, 0 here.
    EXPECT_EQ(d.sortingGroupWord, 0xFFFFF000u);
    EXPECT_EQ(d.lightProbeIndex, -1);
    EXPECT_EQ(d.customProperties, nullptr);
    EXPECT_EQ(r.GetLightmapIndex(kBakedLightmap), -1);
    // Without a static batch range a subset index passes through unchanged.
    EXPECT_EQ(r.GetSubsetIndex(3), 3);
}

TEST(BaseRenderer, SortingGroupHalvesChangeIndependently)
{
    PlainInterface r(kRendererSprite);
    r.SetSortingGroupOrder(5000);
    // Just the low 12 bits of the order are kept: 5000 - 4096 = 904. The excess must not spill
    // into the index, which the next check shows is still all ones.
    EXPECT_EQ(r.GetSortingGroupOrder(), 904u);
    EXPECT_EQ(r.GetSortingGroupIndex(), 0xFFFFFu);
    r.SetSortingGroupIndex(3);
    EXPECT_EQ(r.GetSortingGroupOrder(), 904u);
    EXPECT_EQ(r.GetSortingGroupIndex(), 3u);
    // The 64-bit form has the group word on top and the sorting key below. Upper half 5 means
    // group index 0 with order 5; lower half 0x8000 means a layer half of 0 and order 0.
    r.SetSortingData(0x0000000500008000ull);
    EXPECT_EQ(r.GetRendererData().sortingKey, 0x8000u);
    EXPECT_EQ(r.GetSortingGroupOrder(), 5u);
    EXPECT_EQ(r.GetSortingData(), 0x0000000500008000ull);
}

TEST(BaseRenderer, LightmapIndexRange)
{
    struct Case
    {
        int32_t value;
        uint16_t stored;
        bool error;
    };
    // Both -1 and 65535 mean "no lightmap" and pass quietly, since 65535 is the stored mark
    // itself. The largest real index is 65534. Values beyond either end log an error and are
    // stored as no lightmap, not cut to 16 bits: 65536 would otherwise turn into index 0.
    const Case cases[] = {{-1, 0xFFFF, false}, {0, 0, false}, {65534, 65534, false}, {65535, 0xFFFF, false},
                          {65536, 0xFFFF, true}, {-2, 0xFFFF, true}};
    for (const Case& c : cases)
    {
        PlainInterface r(kRendererMesh);
        // Set first, so that the check below can show the baked setter leaves the realtime index
        // alone.
        r.SetLightmapIndex(7, kRealtimeLightmap);
        LogCapture log;
        r.SetLightmapIndex(c.value, kBakedLightmap);
        EXPECT_EQ(r.GetRendererData().lightmapIndex, c.stored) << c.value;
        EXPECT_EQ(r.GetRendererData().realtimeLightmapIndex, 7) << c.value;
        EXPECT_EQ(log.Contains("Lightmap index must be less than 65535"), c.error) << c.value;
    }
}

TEST_F(RendererTest, ComponentDefaults)
{
    // The interface's fresh value 5 plus 0x40 for reflection probes, which the component adds.
    EXPECT_EQ(renderer->GetRendererData().flags, 0x45) << "reflection probes on";
    EXPECT_EQ(renderer->GetRendererData().probeFlags, 0x05) << "light probes on";
    // The game object is not active yet, so the renderer has no node in the scene. Tests that need
    // a node call Activate first.
    EXPECT_EQ(renderer->GetSceneHandle(), -1);
    EXPECT_TRUE(renderer->GetEnabled());
    EXPECT_TRUE(renderer->GetActiveFlag());
    EXPECT_EQ(renderer->GetMaterialCount(), 0);
    EXPECT_EQ(renderer->GetRendererData().sortingKey, 0x80008000u);
}

TEST_F(RendererTest, MaterialListAndStaticBatchRange)
{
    // Set before there are any materials, so that SetMaterialCount(3) has a range of 5 to cut down
    // to 3.
    renderer->SetStaticBatchInfo(2, 5);
    renderer->SetMaterialCount(3);
    EXPECT_EQ(renderer->GetMaterialCount(), 3);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(renderer->GetMaterial(i).GetInstanceID(), 0);
    EXPECT_EQ(renderer->GetStaticBatchInfo().subMeshCount, 3);
    // The subset is limited to the last one in the range, then moved by its start: min(7, 3 - 1) +
    // 2 = 4.
    EXPECT_EQ(renderer->GetSubsetIndex(7), 4);
    renderer->SetStaticBatchInfo(2, 0);
    // A range with count 0 sets no limit, and its start still applies: 7 + 2 = 9.
    EXPECT_EQ(renderer->GetSubsetIndex(7), 9);

    renderer->SetMaterial(MaterialReference::FromInstanceID(44), 1);
    EXPECT_EQ(renderer->GetMaterialID(1), 44);
    EXPECT_EQ(renderer->GetMaterial(3).GetInstanceID(), 0) << "reads outside the list answer the empty reference";
    EXPECT_EQ(renderer->GetMaterial(-1).GetInstanceID(), 0);
    {
        LogCapture log;
        // Index 3 is one past the end of three slots. A write there logs an error and does not
        // grow the list, whereas reads outside it are silent.
        renderer->SetMaterial(MaterialReference::FromInstanceID(55), 3);
        EXPECT_TRUE(log.Contains("Material index 3 is out of range"));
        EXPECT_EQ(renderer->GetMaterialCount(), 3);
    }
    renderer->ResetMaterialList();
    // Resetting leaves one empty slot rather than an empty list.
    EXPECT_EQ(renderer->GetMaterialCount(), 1);
    EXPECT_EQ(renderer->GetMaterialID(0), 0);
}

TEST_F(RendererTest, SortingLayerIdsAreCheckedAndOrdersPacked)
{
    renderer->SetSortingOrder(-3);
    // Order -3 is stored as 0x8000 - 3 = 0x7FFD; the layer half stays at 0x8000 for layer 0.
    EXPECT_EQ(renderer->GetRendererData().sortingKey, 0x80007FFDu);
    LogCapture log;
    renderer->SetSortingLayerID(12345);
    EXPECT_TRUE(log.Contains("Invalid layer id. Please use the unique id of the layer (which is not the same as its index in the list)."));
    EXPECT_EQ(renderer->GetSortingLayer(), 0);
    // The refused id must leave the whole key alone, including the order set before it.
    EXPECT_EQ(renderer->GetRendererData().sortingKey, 0x80007FFDu);
}

TEST_F(RendererTest, ShadowAndOccludeeSettingsReachTheNode)
{
    // Activation gives the renderer its scene handle. The setters below run after it, so they have
    // to update an existing node and not just the renderer's own data.
    renderer->GetGameObject().Activate();
    renderer->SetCastShadows(3);
    renderer->SetDynamicOccludee(false);
    const SceneNode& node = GetRendererScene().GetNodes()[renderer->GetSceneHandle()];
    EXPECT_EQ(node.GetCastShadows(), 3u);
    EXPECT_EQ(node.dynamicOccludee, 0);
    // Mode 3 fills both top bits, 3 << 6 = 0xC0, and the type below them is untouched.
    EXPECT_EQ(renderer->GetRendererData().typeByte, uint8_t(kRendererLine | 0xC0));
    renderer->SetMotionVectors(2);
    renderer->SetReflectionProbeUsage(0);
    // Compares the whole byte: turning reflection probes off clears their bit, and the motion
    // vector mode is replaced instead of being merged with the old one.
    EXPECT_EQ(renderer->GetRendererData().flags, uint8_t(kReceiveShadowsBit | (2 << kMotionVectorsShift)));
}

TEST_F(RendererTest, StaticBatchRootFallsBackToTheIdentityTransform)
{
    Transform& own = *renderer->GetGameObject().QueryTransform();
    EXPECT_EQ(&renderer->GetRenderTransform(), &own);
    renderer->SetMaterialCount(1);
    renderer->SetStaticBatchInfo(0, 1);
    // An id that belongs to no loaded object. The renderer then uses the shared identity transform
    // and not its own.
    renderer->SetStaticBatchRoot(123456789);
    ASSERT_NE(GetInternalIdentityTransform(), nullptr);
    EXPECT_EQ(&renderer->GetRenderTransform(), GetInternalIdentityTransform());
    EXPECT_STREQ(GetInternalIdentityTransform()->GetName(), "InternalIdentityTransform");
    renderer->SetStaticBatchRoot(own.GetInstanceID());
    EXPECT_EQ(&renderer->GetRenderTransform(), &own);
}

TEST_F(RendererTest, CustomPropertiesAreUnsharedBeforeWriting)
{
    ShaderPropertySheet& mine = renderer->GetWritableCustomProperties();
    EXPECT_EQ(&renderer->GetWritableCustomProperties(), &mine);
    // Stands in for a second holder of the sheet. It also keeps the sheet alive for the checks
    // below once the renderer has let go of it.
    mine.Retain();
    // With two holders the renderer gets a new sheet and gives up its reference to the old one, so
    // that a write cannot change what the other holder sees. As sole holder, it got the same sheet
    // back above.
    ShaderPropertySheet& copy = renderer->GetWritableCustomProperties();
    EXPECT_NE(&copy, &mine);
    EXPECT_EQ(mine.GetRefCount(), 1) << "the other holder keeps the old sheet";
    // Gives back the test's own reference, the last one left, so the old sheet must not be used
    // after this.
    mine.Release();
    renderer->ClearPropertyBlock();
    EXPECT_EQ(renderer->GetRendererData().customProperties, nullptr);
}

namespace rendertest
{
// Asks for "OnWillRenderObject" through its game object's supported-message mask.
class WillRenderListener : public Component
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(WillRenderListener, Component)
public:
    using Super::Super;
    uint32_t GetSupportedMessages() override
    {
        int32_t index = kOnWillRenderObject.messageIndex;
        // The range check keeps the shift defined: an index that is negative or above 31 has no
        // bit in a 32-bit mask and asks for nothing.
        return index >= 0 && index < 32 ? 1u << index : 0u;
    }
};
IMPLEMENT_OBJECT_CLASS(WillRenderListener, {.persistentTypeID = kFirstTestPersistentTypeID + 1705})
}

TEST_F(RendererTest, NodeFollowsLayerMessagesAndSceneRoots)
{
    GameObject& go = renderer->GetGameObject();
    go.Activate();
    // Points into the scene's node array, so it holds as long as no renderer is added or removed.
    // The test changes just this one object.
    SceneNode* node = &GetRendererScene().GetNodes()[renderer->GetSceneHandle()];
    EXPECT_EQ(node->sceneCullingMask, go.GetSceneCullingMask());
    EXPECT_FALSE(node->GetFlag(kSceneNodeWillRenderBit));

    go.SetLayer(9);
    EXPECT_EQ(node->layer, 9);

    // Cleared by hand, so the check after the callback can pass only if the callback wrote the
    // mask again.
    node->sceneCullingMask = 0;
    GetGlobalCallbacks().didAddRootToScene.Invoke(go);
    EXPECT_EQ(node->sceneCullingMask, go.GetSceneCullingMask());

    // Outside 0 to 31 the listener would report an empty mask, and the last check would fail for a
    // reason that has nothing to do with the node.
    ASSERT_GE(kOnWillRenderObject.messageIndex, 0);
    ASSERT_LT(kOnWillRenderObject.messageIndex, 32);
    go.AppendComponent(NewObject<WillRenderListener>());
    EXPECT_TRUE(node->GetFlag(kSceneNodeWillRenderBit));
}

TEST_F(RendererTest, ProbeAnchorPositionPrefersTheAnchor)
{
    GameObject& go = renderer->GetGameObject();
    Transform& own = *go.QueryTransform();
    own.SetPosition(Vector3f(1, 2, 3));
    EXPECT_EQ(renderer->GetProbeAnchorPosition(), Vector3f(0, 0, 0)) << "no update callbacks of its type: bounds stay empty";
    renderer->SetProbeAnchor(own.GetInstanceID());
    EXPECT_EQ(renderer->GetProbeAnchorPosition(), Vector3f(1, 2, 3));
    // A bounds centre that is not a number must not reach the caller; the position falls back to
    // the origin. The anchor is cleared next because it would win over the bounds.
    renderer->GetRendererDataForWrite().worldBounds = AABB(Vector3f(NAN, 0, 0), Vector3f(1, 1, 1));
    renderer->SetProbeAnchor(0);
    EXPECT_EQ(renderer->GetProbeAnchorPosition(), Vector3f(0, 0, 0));
}
