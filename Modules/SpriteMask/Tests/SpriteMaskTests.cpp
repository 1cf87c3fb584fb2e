// The sprite mask as a component: the keys of its two ends with and without a custom range, the
// range clamp, the layer setter's refusal, the cutoff clamp, and a mask counting twice against a
// sorting group's cap.
#include <gtest/gtest.h>
#include <vector>
#include "Modules/SpriteMask/SpriteMask.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Sprites/SortingGroup.h"
#include "Runtime/Sprites/SortingGroupRegistry.h"
#include "Runtime/Sprites/SpriteRenderer.h"
#include "Runtime/Sprites/SpritesWiring.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Objects/SceneBuilding.h"
#include "Runtime/Testing/Objects/StoredTagManager.h"

namespace
{
class SpriteMaskTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rendertest::EnsureRendererEnvironment();
        InstallSpritesWiring();
        root = &MakeTestGameObject("Root", Vector3f(0, 0, 0), {});
        mask = static_cast<SpriteMask*>(&GetOrAddTestComponent(*root, SpriteMask::GetTypeStatic()));
    }
    void TearDown() override
    {
        DestroyObjectChecked(root, true);
        RemoveSpritesWiring();
    }
    uint32_t Key(int32_t entry) const { return uint32_t(mask->GetSortingEntryData(entry)); }

    GameObject* root = nullptr;
    SpriteMask* mask = nullptr;
};
}

TEST_F(SpriteMaskTest, TheTwoEndsEncloseEverythingUntilACustomRangeIsSet)
{
    EXPECT_EQ(Key(SpriteMask::kBackEntry), 0u);
    EXPECT_EQ(Key(SpriteMask::kFrontEntry), 0xFFFFFFFFu);
    mask->SetIsCustomRangeActive(true);
    mask->SetFrontSortingOrder(5);
    mask->SetBackSortingOrder(-3);
    EXPECT_EQ(Key(SpriteMask::kFrontEntry), 0x80008005u);
    EXPECT_EQ(Key(SpriteMask::kBackEntry), 0x80007FFDu);
    // The back end never sorts above the front end.
    mask->SetBackSortingOrder(9);
    EXPECT_EQ(mask->GetBackSortingOrder(), 5);
    mask->SetFrontSortingOrder(2);
    EXPECT_EQ(mask->GetBackSortingOrder(), 2);
    // Only the low 16 bits of an order are kept.
    mask->SetFrontSortingOrder(0x10007);
    EXPECT_EQ(mask->GetFrontSortingOrder(), 7);
    mask->SetIsCustomRangeActive(false);
    EXPECT_EQ(Key(SpriteMask::kBackEntry), 0u);
    EXPECT_EQ(Key(SpriteMask::kFrontEntry), 0xFFFFFFFFu);
}

TEST_F(SpriteMaskTest, AnUnknownLayerIsRefusedNamingTheIdAndTheEnd)
{
    const struct
    {
        bool front;
        const char* message;
    } kCases[] = {
        {true, "Invalid layer id. Please use the unique id of the layer (which is not the same as its index in the list). UniqueID : 999 Node : 1"},
        {false, "Invalid layer id. Please use the unique id of the layer (which is not the same as its index in the list). UniqueID : 999 Node : 0"},
    };
    for (const auto& c : kCases)
    {
        LogCapture log;
        if (c.front)
            mask->SetFrontSortingLayerID(999);
        else
            mask->SetBackSortingLayerID(999);
        EXPECT_TRUE(log.Contains(c.message)) << log.All();
        EXPECT_EQ(mask->GetFrontSortingLayer(), 0);
        EXPECT_EQ(mask->GetBackSortingLayer(), 0);
    }
    LogCapture log;
    mask->SetFrontSortingLayerID(0);
    EXPECT_EQ(log.CountOfType(kLogTypeError), 0u) << "id 0 is the default layer";
}

TEST_F(SpriteMaskTest, TheCutoffStaysWithinZeroAndOne)
{
    const struct
    {
        float set;
        float stored;
    } kCases[] = {{-0.5f, 0.0f}, {1.5f, 1.0f}, {0.5f, 0.5f}, {0.5000005f, 0.5f}};
    for (const auto& c : kCases)
    {
        mask->SetAlphaCutoff(c.set);
        EXPECT_EQ(mask->GetAlphaCutoff(), c.stored) << c.set;
    }
}

// 4093 renderers, one mask (two entries) and the group make 4096 items: over the cap.
TEST_F(SpriteMaskTest, AMaskCountsTwiceAgainstASortingGroupsCap)
{
    SortingGroup& group = static_cast<SortingGroup&>(GetOrAddTestComponent(*root, SortingGroup::GetTypeStatic()));
    for (int32_t i = 0; i < 4093; ++i)
        GetOrAddTestComponent(MakeTestGameObject("R", Vector3f(0, 0, 0), {}, root->QueryTransform()), SpriteRenderer::GetTypeStatic());
    LogCapture log;
    GetSortingGroupRegistry()->Update();
    EXPECT_TRUE(log.Contains("Number of renderers and sorting groups handled (4096) is greater than the limit (4095), Sorting Group is disabled."))
        << log.All();
    EXPECT_EQ(mask->GetSortingEntryData(SpriteMask::kBackEntry) >> 44, uint64_t(kNoSortingGroup));
    EXPECT_EQ(mask->GetSortingEntryData(SpriteMask::kFrontEntry) >> 44, uint64_t(kNoSortingGroup));
    (void)group;
}

// Within the cap both ends take positions of their own, back below front.
TEST_F(SpriteMaskTest, BothEndsTakePositionsInsideAGroup)
{
    SortingGroup& group = static_cast<SortingGroup&>(GetOrAddTestComponent(*root, SortingGroup::GetTypeStatic()));
    SpriteRenderer& renderer = static_cast<SpriteRenderer&>(
        GetOrAddTestComponent(MakeTestGameObject("R", Vector3f(0, 0, 0), {}, root->QueryTransform()), SpriteRenderer::GetTypeStatic()));
    GetSortingGroupRegistry()->Update();
    const uint64_t back = mask->GetSortingEntryData(SpriteMask::kBackEntry);
    const uint64_t front = mask->GetSortingEntryData(SpriteMask::kFrontEntry);
    EXPECT_EQ(back >> 44, uint64_t(group.GetManagerIndex()));
    EXPECT_EQ(front >> 44, uint64_t(group.GetManagerIndex()));
    EXPECT_EQ((back >> 32) & 0xFFF, 1u);
    EXPECT_EQ(renderer.GetSortingGroupOrder(), 2u);
    EXPECT_EQ((front >> 32) & 0xFFF, 3u);
}

// Layers "Back" (id 7, value -1), "Default" (value 0) and "Front" (id 8, value 1): a back end set
// above the front end is stored at the front end's layer, and on one layer at its order or below.
TEST_F(SpriteMaskTest, ABackLayerAboveTheFrontLayerIsStoredAsTheFrontLayer)
{
    TagManager* made = nullptr;
    if (!GetTagManager())
    {
        made = NewObject<TagManager>();
        SetManagerInContext(kTagManagerSlot, made);
    }
    TagManager* tags = GetTagManager();
    ASSERT_NE(tags, nullptr);
    struct BackToTheBuiltInLayers
    {
        TagManager* tags;
        TagManager* made;
        ~BackToTheBuiltInLayers()
        {
            tags->Reset();
            if (!made)
                return;
            SetManagerInContext(kTagManagerSlot, nullptr);
            DestroySingleObject(made);
        }
    } restore{tags, made};
    // The tag manager's stored form gives the project sorting layers besides "Default".
    storedtags::StoredTagManager* stored = NewObject<storedtags::StoredTagManager>();
    storedtags::StoreSortingLayers(*stored, {{"Back", 7}, {"Default", 0}, {"Front", 8}});
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*stored, bytes);
    DestroySingleObject(stored);
    ASSERT_TRUE(ReadObjectFromByteArray(*tags, bytes));
    ASSERT_EQ(tags->GetSortingLayerValueFromUniqueID(8), 1);

    mask->SetIsCustomRangeActive(true);
    mask->SetFrontSortingLayerID(7);
    mask->SetBackSortingOrder(4);
    LogCapture log;
    mask->SetBackSortingLayerID(8);
    EXPECT_EQ(log.CountOfType(kLogTypeError), 0u) << log.All();
    EXPECT_EQ(mask->GetBackSortingLayer(), -1);
    EXPECT_EQ(mask->GetBackSortingLayerID(), 7);
    EXPECT_EQ(mask->GetBackSortingOrder(), 0) << "one layer: the back order is held at the front order";
    EXPECT_EQ(Key(SpriteMask::kBackEntry), 0x7FFF8000u);
    EXPECT_EQ(Key(SpriteMask::kFrontEntry), 0x7FFF8000u);
    // Raising the front end leaves the back end where it is.
    mask->SetFrontSortingLayerID(8);
    mask->SetBackSortingOrder(4);
    EXPECT_EQ(mask->GetBackSortingLayer(), -1);
    EXPECT_EQ(mask->GetBackSortingOrder(), 4);
    EXPECT_EQ(Key(SpriteMask::kFrontEntry), 0x80018000u);
    EXPECT_EQ(Key(SpriteMask::kBackEntry), 0x7FFF8004u);
}

// The mask material made when the graphics start is forgotten by the class's clean-up.
TEST_F(SpriteMaskTest, TheMaskMaterialIsForgottenAtCleanUp)
{
    const InstanceID before = GetSpriteMaskMaterial();
    SetSpriteMaskMaterial(root->GetInstanceID());
    SpriteMask::CleanupClass();
    EXPECT_EQ(GetSpriteMaskMaterial(), kInstanceIDNone);
    SpriteMask::InitializeClass();
    SetSpriteMaskMaterial(before);
}
