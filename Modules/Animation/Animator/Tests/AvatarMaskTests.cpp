// Avatar masks: body parts and their human pose bits, transform entries and their skeleton mask,
// notifications, the old stored names, and stored or scripted sizes it must not trust.
#include <gtest/gtest.h>
#include "Modules/Animation/Animator/AvatarMask.h"
#include "Modules/Animation/Animator/Tests/ControllerTestSupport.h"
#include "Runtime/Testing/Animation/BindingTestSupport.h"
#include "Runtime/Animation/SkeletonOperations.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Objects/TestManagers.h"
#include "Runtime/Transfer/NameConversionRegistry.h"

using namespace controllertest;

namespace
{
// Gives each test a new mask with a probe linked as its user, so the tests can check both the
// stored data and the messages a change sends. Hierarchies a test creates go into roots, and
// TearDown destroys them after the two objects.
class AvatarMaskTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rendertest::EnsureRendererEnvironment();
        testmanagers::EnsureManagerContext();
        mask = NewObject<AvatarMask>();
        probe = NewObject<MessageProbe>();
        // Without this link the probe would hear nothing and Notes() would stay at 0.
        mask->AddObjectUser(probe->users);
    }
    void TearDown() override
    {
        DestroySingleObject(mask);
        DestroySingleObject(probe);
        for (GameObject* go : roots)
            DestroyGameObjectHierarchy(*go);
    }
    // The count runs on from SetUp and is never reset, so the expected numbers in a test are
    // totals and not the messages of one step.
    size_t Notes() const { return probe->Count("OnDidModifyMotion"); }
    std::vector<std::string> Paths() const
    {
        std::vector<std::string> paths;
        for (size_t i = 0; i < mask->GetTransformCount(); ++i)
            paths.push_back(mask->GetTransformPath(int32_t(i)).c_str());
        return paths;
    }
    AvatarMask* mask = nullptr;
    MessageProbe* probe = nullptr;
    std::vector<GameObject*> roots;
};

// The 70 pose bits lie in three words, bit n in word n / 32. For the right leg, 0xC0000000 in word
// 0 is bits 30 and 31, 0x3F in word 1 is bits 32 to 37, and 8 in word 2 is bit 67.
TEST_F(AvatarMaskTest, BodyPartsGiveTheirHumanPoseBits)
{
    struct Case
    {
        std::vector<int32_t> active;  // empty: every part
        uint32_t words[3];
    };
    // The empty case must stay first: it sets no part and relies on a new mask having them all
    // active. The later cases set every part on or off, so they don't depend on one another.
    const Case cases[] = {
        {{}, {0xFFFFFFFFu, 0xFFFFFFFFu, 63}},
        {{kBodyPartBody}, {0x3FEu, 0xC0000000u, 1}},
        {{kBodyPartLeftFootIK}, {0, 0x1000000u, 0}},
        {{kBodyPartRightLeg}, {0xC0000000u, 0x3Fu, 8}},
        {{kBodyPartRoot, kBodyPartRightFingers}, {1, 0x20000000u, 0}},
    };
    for (const Case& c : cases)
    {
        if (!c.active.empty())
            for (int32_t part = 0; part < kBodyPartCount; ++part)
                mask->SetHumanoidBodyPartActive(part, std::find(c.active.begin(), c.active.end(), part) != c.active.end());
        const HumanPoseMask bits = mask->GetHumanPoseMask();
        for (int word = 0; word < 3; ++word)
            EXPECT_EQ(bits.m_Words[word], c.words[word]) << "case " << (&c - cases) << " word " << word;
    }
    // Feet IK needs both feet.
    mask->SetHumanoidBodyPartActive(kBodyPartLeftFootIK, true);
    // The last case left only the root and the right fingers active, so at this point just one of
    // the two feet is on.
    EXPECT_FALSE(mask->HasFeetIK());
    mask->SetHumanoidBodyPartActive(kBodyPartRightFootIK, true);
    EXPECT_TRUE(mask->HasFeetIK());
}

TEST_F(AvatarMaskTest, OnlyChangesNotifyAndBadIndicesAreReported)
{
    // Parts start active, so this call changes nothing and must not send a message.
    mask->SetHumanoidBodyPartActive(kBodyPartHead, true);
    EXPECT_EQ(Notes(), 0u);
    mask->SetHumanoidBodyPartActive(kBodyPartHead, false);
    EXPECT_EQ(Notes(), 1u);
    // The second call with the same count is silent, as is the second call with the same weight
    // below. Each pair adds one message.
    mask->SetTransformCount(2);
    mask->SetTransformCount(2);
    EXPECT_EQ(Notes(), 2u);
    mask->SetTransformWeight(0, 0.5f);
    mask->SetTransformWeight(0, 0.5f);
    EXPECT_EQ(Notes(), 3u);
    mask->SetTransformPath(1, core::string("Hips"));
    EXPECT_EQ(Notes(), 4u);

    LogCapture log;
    // The parts are numbered 0 to 12, so 13 is the first index past the end.
    EXPECT_FALSE(mask->GetHumanoidBodyPartActive(13));
    mask->SetHumanoidBodyPartActive(-1, true);
    EXPECT_EQ(log.Count("Invalid BodyPart Index"), 2u);
    // Bad transform indices read as an empty path and weight 0, and a bad write is dropped. With
    // two entries, index 2 is the first one out of range.
    EXPECT_TRUE(mask->GetTransformPath(5).empty());
    EXPECT_EQ(mask->GetTransformWeight(2), 0.0f);
    mask->SetTransformWeight(-1, 1.0f);
    EXPECT_EQ(log.Count("Invalid Transform Index"), 3u);
    // Still the total from before the bad indices, so a rejected write sends no message.
    EXPECT_EQ(Notes(), 4u);

    // A negative count is taken as 0 and removes the two entries.
    mask->SetTransformCount(-3);
    EXPECT_EQ(mask->GetTransformCount(), 0u);
    // A script's count no mask needs changes nothing (and allocates nothing).
    mask->SetTransformCount(AvatarMask::kMaxTransformCount + 1);
    EXPECT_EQ(mask->GetTransformCount(), 0u);
    // The capture has been open since the first bad index, so this total would also show an
    // unexpected error from any call in between.
    EXPECT_EQ(log.CountOfType(kLogTypeError), 6u) << log.All();
}

TEST_F(AvatarMaskTest, TransformPathsAreAddedDepthFirstAndRemovedByWholeNames)
{
    // Paths are relative to this topmost object, so its own path is the empty string and its
    // children have no leading separator.
    GameObject* root = CreateGameObject("Root", "Transform", nullptr);
    roots.push_back(root);
    GameObject* armature = bindingtest::MakeNode("Armature", root);
    bindingtest::MakeNode("Hips", armature);
    GameObject* arm = bindingtest::MakeNode("Arm", root);
    bindingtest::MakeNode("Hand", arm);

    mask->AddTransformPath(*root->QueryTransform(), true);
    EXPECT_EQ(Paths(), (std::vector<std::string>{"", "Armature", "Armature/Hips", "Arm", "Arm/Hand"}));
    // Adding does not look for duplicates: "Arm" is now in the list twice, which makes six
    // entries.
    mask->AddTransformPath(*arm->QueryTransform(), false);
    EXPECT_EQ(mask->GetTransformCount(), 6u);
    // One message for each call, however many paths the call added.
    EXPECT_EQ(Notes(), 2u);

    // "Arm" takes "Arm" and "Arm/Hand", never "Armature".
    mask->RemoveTransformPath(*arm->QueryTransform(), true);
    // Both copies of "Arm" went along with "Arm/Hand", so six entries became three.
    EXPECT_EQ(Paths(), (std::vector<std::string>{"", "Armature", "Armature/Hips"}));
    // Without the recursive flag only the exact path goes, and "Armature/Hips" stays although its
    // parent entry is gone.
    mask->RemoveTransformPath(*armature->QueryTransform(), false);
    EXPECT_EQ(Paths(), (std::vector<std::string>{"", "Armature/Hips"}));
    // The root's empty path counts as the parent of every path, so a recursive removal empties the
    // list.
    mask->RemoveTransformPath(*root->QueryTransform(), true);
    EXPECT_TRUE(Paths().empty());
    EXPECT_EQ(Notes(), 5u);
}

TEST_F(AvatarMaskTest, TheSkeletonMaskHashesEachPathWithItsWeight)
{
    // The skeleton mask is allocated from this pool, so it is not freed by itself and must not be
    // used after the pool is gone.
    ChainedBlockAllocator pool(kMemAnimation);
    // A mask without transform entries gives null instead of a mask with a count of 0.
    EXPECT_EQ(mask->GetSkeletonMask(pool), nullptr);
    mask->SetTransformCount(2);
    mask->SetTransformPath(0, core::string("A"));
    mask->SetTransformWeight(0, 1.0f);
    mask->SetTransformPath(1, core::string("A/B"));
    SkeletonMask* skeleton = mask->GetSkeletonMask(pool);
    ASSERT_NE(skeleton, nullptr);
    ASSERT_EQ(skeleton->m_Count, 2);
    // The ids are the CRC32 of the whole path, so the second one hashes "A/B" and not just "B".
    EXPECT_EQ(skeleton->m_Data[0].m_PathHash, 0xD3D99E8Bu);
    EXPECT_EQ(skeleton->m_Data[0].m_Weight, 1.0f);
    EXPECT_EQ(skeleton->m_Data[1].m_PathHash, 0x04D72634u);
    // No weight was set for the second entry, so this also fixes the weight of a new entry at 0.
    EXPECT_EQ(skeleton->m_Data[1].m_Weight, 0.0f);
}

// The stored form reads back; old field names read; a stored mask of another length is read as 13
// entries (the missing ones active) with one warning.
TEST_F(AvatarMaskTest, StoredMasksReadBackAndAlwaysHoldThirteenParts)
{
    mask->SetName("Upper");
    mask->SetHumanoidBodyPartActive(kBodyPartLeftLeg, false);
    mask->SetTransformCount(1);
    mask->SetTransformPath(0, core::string("Spine"));
    mask->SetTransformWeight(0, 1.0f);
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*mask, bytes);
    AvatarMask* read = NewObject<AvatarMask>();
    ASSERT_TRUE(ReadObjectFromByteArray(*read, bytes));
    EXPECT_FALSE(read->GetHumanoidBodyPartActive(kBodyPartLeftLeg));
    EXPECT_TRUE(read->GetHumanoidBodyPartActive(kBodyPartHead));
    EXPECT_EQ(read->GetTransformPath(0), core::string("Spine"));

    // Called directly so that the old names are registered before they are looked up.
    AvatarMask::InitializeClass();
    EXPECT_TRUE(FindAllowedOldNames("AvatarMask", "m_Elements").Contains("elements"));
    EXPECT_TRUE(FindAllowedOldNames("TransformMaskElement", "m_Path").Contains("path"));
    EXPECT_TRUE(FindAllowedOldNames("TransformMaskElement", "m_Weight").Contains("weight"));

    // m_Mask follows the name ("Upper": 4 + 8 bytes): store 20 entries, then 2.
    for (const uint32_t stored : {20u, 2u})
    {
        dynamic_array<uint8_t> damaged(kMemTempAlloc);
        // Keeps the stored name: a length of 4 bytes, 5 letters and 3 bytes of padding make 12.
        damaged.assign(bytes.data(), bytes.data() + 12);
        // The count is four bytes, lowest first. Both 20 and 2 fit in the first byte, so the other
        // three are 0.
        damaged.push_back(uint8_t(stored));
        damaged.push_back(0);
        damaged.push_back(0);
        damaged.push_back(0);
        // Each entry is a four-byte integer holding 1, except entry 3, which holds 0 so that a
        // stored value can be told from a filled-in one.
        for (uint32_t i = 0; i < stored; ++i)
            for (int b = 0; b < 4; ++b)
                damaged.push_back(b == 0 && i != 3 ? 1 : 0);
        // Start of the data behind the mask in the original bytes: 12 for the name, 4 for the
        // count and 13 * 4 for the entries make 68. Everything from there on is appended
        // unchanged.
        const size_t after = 12 + 4 + 13 * 4;
        for (size_t i = after; i < bytes.size(); ++i)
            damaged.push_back(bytes[i]);
        LogCapture log;
        AvatarMask* odd = NewObject<AvatarMask>();
        ASSERT_TRUE(ReadObjectFromByteArray(*odd, damaged)) << stored;
        EXPECT_EQ(log.CountOfType(kLogTypeWarning), 1u) << log.All();
        EXPECT_TRUE(odd->GetHumanoidBodyPartActive(12)) << stored;
        // With 20 stored entries, entry 3 is read as the 0 written above. With 2 it is missing and
        // becomes active.
        EXPECT_EQ(odd->GetHumanoidBodyPartActive(3), stored <= 3) << stored;
        // The path comes after the mask, so it reads correctly only if the reader consumed all the
        // stored entries, 20 or 2, rather than 13.
        EXPECT_EQ(odd->GetTransformPath(0), core::string("Spine")) << stored;
        DestroySingleObject(odd);
    }
    DestroySingleObject(read);
}
}
