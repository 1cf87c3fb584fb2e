// Transform lists, description checks and generic builds: what each failing build says, and the
// rig skeleton, poses and root-motion chain of the builds that pass.
#include <gtest/gtest.h>
#include "Modules/Animation/Animator/Avatar.h"
#include "Modules/Animation/AvatarBuilder/AvatarBuilder.h"
#include "Modules/Animation/AvatarBuilder/HumanDescriptionChecks.h"
#include "Runtime/Testing/Animation/HumanoidRig.h"
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Testing/LogCapture.h"

namespace avatarbuildertest
{
// Root {A {A1, A2}, B}.
struct SmallRig
{
    // The environment and the managers are set up before the first node is made. Counted in
    // pre-order, the nodes are Root 0, A 1, A1 2, A2 3 and B 4; the tests below use these numbers
    // as indices.
    SmallRig()
    {
        rendertest::EnsureRendererEnvironment();
        testmanagers::EnsureManagerContext();
        root = bindingtest::MakeNode("Root", nullptr);
        a = bindingtest::MakeNode("A", root);
        a1 = bindingtest::MakeNode("A1", a);
        bindingtest::MakeNode("A2", a);
        b = bindingtest::MakeNode("B", root);
    }
    // A2 has no member of its own and goes with the hierarchy, like the others.
    ~SmallRig() { DestroyGameObjectHierarchy(*root); }
    GameObject *root, *a, *a1, *b;
};

// Destroys the avatar at the end of the scope, also when an ASSERT leaves the test early. One
// holder can take several builds in a row.
struct AvatarHolder
{
    Avatar* avatar = NewObject<Avatar>();
    ~AvatarHolder() { DestroySingleObject(avatar); }
};

// Paths leave out the root's own name, so the root's is empty. In the second case A is filtered
// out, yet A1 keeps the path \"A/A1\": a filter drops records but does not shorten the paths of
// those that stay.
TEST(AvatarTransformLists, CollectInPreOrderWithPathsThatKeepFilteredNames)
{
    SmallRig rig;
    struct Case
    {
        std::vector<const char*> filter;
        std::vector<std::pair<const char*, const char*>> records;
    } cases[] = {
        {{}, {{"Root", ""}, {"A", "A"}, {"A1", "A/A1"}, {"A2", "A/A2"}, {"B", "B"}}},
        {{"A1", "B"}, {{"A1", "A/A1"}, {"B", "B"}}},
    };
    for (const Case& c : cases)
    {
        TransformNameFilter filter;
        for (const char* name : c.filter)
            filter.push_back(core::string(name));
        NamedTransformList list;
        AvatarBuilder::CollectTransformsFromRoot(*rig.root->QueryTransform(), list, filter);
        ASSERT_EQ(list.size(), c.records.size());
        for (size_t i = 0; i < list.size(); ++i)
        {
            EXPECT_STREQ(list[i].name.c_str(), c.records[i].first);
            EXPECT_STREQ(list[i].path.c_str(), c.records[i].second);
        }
    }
    NamedTransformList ancestors;
    AvatarBuilder::CollectAncestors(*rig.a1->QueryTransform(), ancestors, TransformNameFilter(), true);
    // Root, A and A1, from the top down and with the starting transform last, which puts A1 at
    // index 2.
    ASSERT_EQ(ancestors.size(), 3u);
    EXPECT_STREQ(ancestors[2].path.c_str(), "A/A1");
}

// Three ways to look up a bone and one offset: \"Head\" is found, \"neck\" fails on its lower-case
// letter, and \"Jaw\" is a proper bone name whose transform does not exist.
TEST(AvatarTransformLists, HumanBoneLookupsMatchExactNamesOnly)
{
    SmallRig rig;
    NamedTransformList list;
    AvatarBuilder::CollectTransformsFromRoot(*rig.root->QueryTransform(), list, TransformNameFilter());
    HumanDescription d;
    d.m_Human.emplace_back(core::string("Head")).m_BoneName = "A1";
    d.m_Human.emplace_back(core::string("neck")).m_BoneName = "B";
    d.m_Human.emplace_back(core::string("Jaw")).m_BoneName = "Nowhere";
    d.m_Human.emplace_back(core::string("Left Index Intermediate")).m_BoneName = "A2";
    EXPECT_EQ(AvatarBuilder::FindHumanBoneTransform(kHead, d, list), rig.a1->QueryTransform());
    EXPECT_EQ(AvatarBuilder::FindHumanBoneTransform(kNeck, d, list), nullptr);
    EXPECT_EQ(AvatarBuilder::FindHumanBoneTransform(kJaw, d, list), nullptr);
    // The thumb takes finger bones 0 to 2 and the index finger starts at 3, so its intermediate
    // bone is number 4.
    EXPECT_EQ(AvatarBuilder::FindHumanBoneTransform(kFirstLeftFingerBone + 4, d, list)->GetName(), core::string("A2"));
}

// One edit of a description that maps every bone of the rig to the transform of its name.
enum class Edit
{
    Drop,    // the entry of the human bone goes
    Append,  // a later entry for the human bone, with that transform
    Remap,   // the entry of the human bone takes that transform
};

// Each case makes one edit to a fresh description. A null message means that the check passes and
// leaves the error empty, as when the optional chest is dropped. For a duplicate human bone the
// message names the later entry's transform first, then the earlier one's.
TEST(HumanDescriptionChecks, BoneMappingMessages)
{
    struct Case
    {
        Edit edit;
        const char* humanName;
        const char* boneName;
        const char* message;
    } cases[] = {
        {Edit::Drop, "Head", "", "Required human bone 'Head' not found"},
        {Edit::Drop, "Chest", "", nullptr},
        {Edit::Append, "Hips", "B", "Found duplicate human bone 'Hips' with transform 'B' and 'Hips'"},
        {Edit::Append, "Hips", "", "Found duplicate human bone 'Hips' with transform '' and 'Hips'"},
        {Edit::Remap, "Jaw", "Head", "Found duplicate transform 'Head' for human bone 'Jaw' and 'Head'"},
    };
    humanoidrig::Rig rig;
    for (const Case& c : cases)
    {
        HumanDescription d = rig.Describe();
        const core::string humanName(c.humanName);
        if (c.edit == Edit::Append)
            d.m_Human.emplace_back(humanName).m_BoneName = c.boneName;
        // Drop and Remap look for the existing entry; an appended one is already in place, so the
        // loop is skipped for it.
        for (size_t i = 0; c.edit != Edit::Append && i < d.m_Human.size(); ++i)
        {
            if (d.m_Human[i].m_HumanName != humanName)
                continue;
            if (c.edit == Edit::Drop)
                d.m_Human.erase(d.m_Human.begin() + i);
            else
                d.m_Human[i].m_BoneName = c.boneName;
            // Ends the search at the first match, which also keeps the loop from going on with an
            // index that the erase has shifted.
            break;
        }
        core::string error;
        EXPECT_EQ(AvatarBuilder::CheckHumanBones(d, error, false), c.message == nullptr) << c.humanName;
        EXPECT_STREQ(error.c_str(), c.message != nullptr ? c.message : "") << c.humanName;
    }
    core::string error;
    // With no entries at all the message is a general one and names no required bone.
    EXPECT_FALSE(AvatarBuilder::CheckHumanBones(HumanDescription(), error, true));
    EXPECT_STREQ(error.c_str(), "No human bone found. Ensure both rig type match");
}

// The same avatar goes through all the direct builds, so the IsValid check after them covers the
// whole series: none may leave a constant behind. The messages start with the name of the game
// object passed in, which is why the root is renamed first.
TEST(AvatarBuilder, FailedBuildsNameTheGameObjectAndLeaveTheAvatarEmpty)
{
    humanoidrig::Rig rig;
    AvatarHolder holder;
    const AvatarBuilderOptions humanoid{kHumanoidAvatar, true};
    rig.root->SetName("Rig");

    HumanDescription noHead = rig.Describe();
    for (size_t i = 0; i < noHead.m_Human.size(); ++i)
        if (noHead.m_Human[i].m_HumanName == core::string("Head"))
            noHead.m_Human.erase(noHead.m_Human.begin() + i);
    EXPECT_STREQ(AvatarBuilder::BuildAvatar(*holder.avatar, *rig.root, noHead, humanoid).c_str(), "AvatarBuilder 'Rig': Required human bone 'Head' not found");

    HumanDescription hipsTwice = rig.Describe();
    // Counts on entry 0 being the hips. The expected text then names B, from the appended entry,
    // before A.
    hipsTwice.m_Human[0].m_BoneName = "A";
    hipsTwice.m_Human.emplace_back(core::string("Hips")).m_BoneName = "B";
    EXPECT_STREQ(AvatarBuilder::BuildAvatar(*holder.avatar, *rig.root, hipsTwice, humanoid).c_str(),
        "AvatarBuilder 'Rig': Found duplicate human bone 'Hips' with transform 'B' and 'A'");

    // A build must start at the top of the hierarchy, so one that starts at a child fails and
    // names the top transform it found.
    GameObject& child = *rig.Find("Spine").GetGameObjectPtr();
    child.SetName("Child");
    EXPECT_STREQ(AvatarBuilder::BuildAvatar(*holder.avatar, child, HumanDescription(), AvatarBuilderOptions{kGenericAvatar, false}).c_str(),
        "AvatarBuilder 'Child': Transform 'Child' must be the top most parent, found 'Rig'.");
    // Put back so that the later builds see the rig under its usual names.
    child.SetName("Spine");

    HumanDescription nope;
    nope.m_RootMotionBoneName = "Nope";
    EXPECT_STREQ(AvatarBuilder::BuildAvatar(*holder.avatar, *rig.root, nope, AvatarBuilderOptions{kGenericAvatar, false}).c_str(),
        "AvatarBuilder 'Rig': Cannot find root motion transform 'Nope'.");
    EXPECT_FALSE(holder.avatar->IsValid());

    // A failing build through the script entry still gives an avatar, without a constant, and logs.
    LogCapture log;
    Avatar* avatar = AvatarBuilder::BuildGenericAvatar(*rig.root, core::string("Nope"));
    ASSERT_NE(avatar, nullptr);
    EXPECT_FALSE(avatar->IsValid());
    EXPECT_TRUE(log.Contains("AvatarBuilder 'Rig': Cannot find root motion transform 'Nope'."));
    // This avatar was made by the call itself and not by the holder, so the test has to destroy
    // it.
    DestroySingleObject(avatar);
}

// The hierarchy check is called directly, without a build around it, so the message has no game
// object prefix. A2 does not lie below B, so the right leg is out of order as well, but the
// expected text is the one about the hips.
TEST(AvatarBuilder, HipsAtTheRigRootMustHaveAParent)
{
    SmallRig rig;
    AvatarHolder holder;
    HumanDescription d;
    const char* bones[][2] = {{"Hips", "Root"}, {"LeftUpperLeg", "A"}, {"RightUpperLeg", "B"}, {"LeftLowerLeg", "A1"}, {"RightLowerLeg", "A2"}};
    for (const auto& b : bones)
        d.m_Human.emplace_back(core::string(b[0])).m_BoneName = b[1];
    core::string error;
    NamedTransformList list;
    AvatarBuilder::CollectTransformsFromRoot(*rig.root->QueryTransform(), list, TransformNameFilter());
    EXPECT_FALSE(AvatarBuilder::CheckHumanHierarchy(d, list, *rig.root->QueryTransform(), error));
    EXPECT_STREQ(error.c_str(), "Hips bone 'Root' must have a parent");
}

// Without the bone check a finger may come without its hand: there is nothing to compare it with.
TEST(AvatarBuilder, AHierarchyCheckSkipsBonesWhoseRequiredAncestorIsUnmapped)
{
    // B lies outside the hips on A, so the finger is misplaced in any case. The first check still
    // passes because the hand, the bone it would be compared with, is not mapped.
    SmallRig rig;
    HumanDescription d;
    d.m_VerifyParents = false;
    d.m_Human.emplace_back(core::string("Hips")).m_BoneName = "A";
    d.m_Human.emplace_back(core::string("Left Index Proximal")).m_BoneName = "B";
    NamedTransformList list;
    AvatarBuilder::CollectTransformsFromRoot(*rig.root->QueryTransform(), list, TransformNameFilter());
    core::string error;
    EXPECT_TRUE(AvatarBuilder::CheckHumanHierarchy(d, list, *rig.root->QueryTransform(), error));
    EXPECT_STREQ(error.c_str(), "");
    // With the hand mapped, the finger outside it is named.
    d.m_Human.emplace_back(core::string("LeftHand")).m_BoneName = "A1";
    // The hand is now on A1, which is not above B, so the same finger fails. The message gives
    // transform names, not human bone names.
    EXPECT_FALSE(AvatarBuilder::CheckHumanHierarchy(d, list, *rig.root->QueryTransform(), error));
    EXPECT_STREQ(error.c_str(), "Transform 'A1' is not an ancestor of 'B'");
}

// Follows A1 through the whole constant: it is node 2 in the rig skeleton, in both poses and in
// the root-motion chain.
TEST(AvatarBuilder, GenericBuildMakesTheRigSkeletonAndTheRootMotionChain)
{
    SmallRig rig;
    AvatarHolder holder;
    // Moved before the build, because the default pose is taken from the transforms as they stand
    // at that moment.
    rig.a1->QueryTransform()->SetLocalPosition(Vector3f(1, 2, 3));
    HumanDescription d;
    d.m_RootMotionBoneName = "A1";
    // Already of unit length, 0.36 + 0.64 = 1, so normalising it would leave y at 0.6.
    d.m_RootMotionBoneRotation = Quaternionf(0, 0.6f, 0, 0.8f);
    ASSERT_EQ(AvatarBuilder::BuildAvatar(*holder.avatar, *rig.root, d, AvatarBuilderOptions{kGenericAvatar, false}), core::string());
    const AvatarConstant& c = *holder.avatar->GetAsset();
    const Skeleton& s = *c.m_AvatarSkeleton;
    ASSERT_EQ(s.m_Count, 5u);
    // A1 and A2 share parent 1, which is A; B goes back to the root.
    const int32_t parents[] = {-1, 0, 1, 1, 0};
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(s.m_Node[i].m_ParentId, parents[i]);
    EXPECT_EQ(s.m_ID[0], 0u);
    // The skeleton's ID is the hash of the path, while the name array below hashes the bare name.
    // The second argument is the length of the text.
    EXPECT_EQ(s.m_ID[2], ComputeCRC32("A/A1", 4));
    EXPECT_EQ(c.m_SkeletonNameIDArray[2], ComputeCRC32("A1", 2));
    EXPECT_EQ(holder.avatar->GetTOS().at(ComputeCRC32("A/A1", 4)), core::string("A/A1"));
    // Without a reference skeleton the reference pose is the default pose.
    EXPECT_EQ(c.m_DefaultPose->m_X[2].t, float3(1, 2, 3));
    EXPECT_EQ(c.m_AvatarSkeletonPose->m_X[2].t, float3(1, 2, 3));
    EXPECT_EQ(c.m_RootMotionBoneIndex, 2);
    EXPECT_FLOAT_EQ(c.m_RootMotionBoneX.q.y, 0.6f);
    const Skeleton& chain = *c.m_RootMotionSkeleton;
    // Root, A and A1, numbered from the top. A2 and B are not on the way up from the root-motion
    // bone and stay out.
    ASSERT_EQ(chain.m_Count, 3u);
    EXPECT_EQ(chain.m_ID[2], s.m_ID[2]);
    EXPECT_EQ(chain.m_Node[2].m_ParentId, 1);
    EXPECT_EQ(c.m_RootMotionSkeletonPose.Get(), nullptr);
}

// The chain runs from the root-motion bone up through the listed parents. For the root itself that
// is one node; for A1 it is also one when A is missing from the rig skeleton.
TEST(AvatarBuilder, RootMotionChainsEndAtTheRigRootOrWhereTheFilterCutIt)
{
    SmallRig rig;
    AvatarHolder holder;
    struct Case
    {
        const char* bone;
        std::vector<const char*> skeleton;
        uint32_t chainCount;
    } cases[] = {
        {"Root", {}, 1},
        // A is filtered out: A1's chain ends at A1, whose parent is not listed.
        {"A1", {"Root", "A1", "B"}, 1},
    };
    for (const Case& c : cases)
    {
        HumanDescription d;
        d.m_RootMotionBoneName = c.bone;
        for (const char* name : c.skeleton)
            d.m_Skeleton.emplace_back().m_Name = name;
        // The last option is set when the case lists skeleton names, and those names then decide
        // which transforms enter the rig skeleton. The unfiltered case leaves it off.
        ASSERT_EQ(AvatarBuilder::BuildAvatar(*holder.avatar, *rig.root, d, AvatarBuilderOptions{kGenericAvatar, !c.skeleton.empty()}), core::string());
        const AvatarConstant& constant = *holder.avatar->GetAsset();
        ASSERT_NE(constant.m_RootMotionSkeleton.Get(), nullptr) << c.bone;
        EXPECT_EQ(constant.m_RootMotionSkeleton->m_Count, c.chainCount) << c.bone;
        EXPECT_TRUE(AvatarConstantIsValid(constant)) << c.bone;
    }
    // Reads the avatar left by the last case, so that case has to stay last. Its nodes are Root,
    // A1 and B, and A1 at index 1 has no parent because A was cut.
    EXPECT_EQ(holder.avatar->GetAsset()->m_AvatarSkeleton->m_Node[1].m_ParentId, -1);
}

// The first skeleton entry goes to node 0 although no transform is called \"Elsewhere\". Of the
// two entries for B, with x at 1 and then 2, the later one sets the reference pose.
TEST(AvatarBuilder, TheReferenceSkeletonSetsTheRootWhateverItsNameAndLaterBonesWin)
{
    SmallRig rig;
    AvatarHolder holder;
    HumanDescription d;
    // Filled in completely before the next entry is added, since adding may move the entries and
    // leave this reference dangling.
    SkeletonBone& top = d.m_Skeleton.emplace_back();
    top.m_Name = "Elsewhere";
    top.m_Position = Vector3f(5, 0, 0);
    for (float x : {1.0f, 2.0f})
    {
        SkeletonBone& b = d.m_Skeleton.emplace_back();
        b.m_Name = "B";
        b.m_Position = Vector3f(x, 0, 0);
    }
    ASSERT_EQ(AvatarBuilder::BuildAvatar(*holder.avatar, *rig.root, d, AvatarBuilderOptions{kGenericAvatar, false}), core::string());
    const SkeletonPose& reference = *holder.avatar->GetAsset()->m_AvatarSkeletonPose;
    EXPECT_EQ(reference.m_X[0].t, float3(5, 0, 0));
    EXPECT_EQ(reference.m_X[4].t, float3(2, 0, 0));
    // The description changes the reference pose only: the default pose still has B where the
    // scene has it, at the origin of its parent.
    EXPECT_EQ(holder.avatar->GetAsset()->m_DefaultPose->m_X[4].t, float3(0, 0, 0));
}
}
