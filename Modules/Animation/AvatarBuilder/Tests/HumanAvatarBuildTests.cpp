// Humanoid builds on a T-pose rig made in the test: the human skeleton and its bone maps, hands,
// axes and limits, the refusals of rigs a human skeleton cannot describe, and the pose error
// report between the scene pose and the reference pose.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <string>
#include "Modules/Animation/Animator/Avatar.h"
#include "Modules/Animation/AvatarBuilder/AvatarBuilder.h"
#include "Modules/Animation/AvatarBuilder/HumanDescriptionChecks.h"
#include "Modules/Animation/AvatarBuilder/HumanPoseErrorReport.h"
#include "Runtime/Testing/Animation/HumanoidRig.h"
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Objects/Object.h"

namespace humanavatartest
{
// The humanoid tests work through a Build, which makes a rig, describes it and holds an empty
// avatar; a test alters the rig or the description, then calls Run, where an empty string means
// success. The description is a snapshot, so transforms added later enter it only when the test
// calls Describe again. The accessors dereference the avatar's constant and so need a successful
// Run first. The report tests compare that constant with a transform list collected from the same
// scene.
const AvatarBuilderOptions kHumanoid{kHumanoidAvatar, true};

struct Build
{
    explicit Build(bool onlyRequired = false) : rig(onlyRequired), description(rig.Describe()) {}
    // The avatar belongs to this struct and is freed here, so a test that returns early from a
    // failed ASSERT still releases it.
    ~Build() { DestroySingleObject(avatar); }

    core::string Run() { return AvatarBuilder::BuildAvatar(*avatar, *rig.root, description, kHumanoid); }
    const AvatarConstant& Constant() const { return *avatar->GetAsset(); }
    const Human& GetHuman() const { return *Constant().m_Human; }
    const Skeleton& HumanSkeleton() const { return *GetHuman().m_Skeleton; }
    // The transform `name` inserted between `parent` and its child `child`.
    void Insert(const char* name, const char* parent, const char* child)
    {
        // The node is placed while the child still hangs under its old parent. The description is
        // not renewed here.
        GameObject* node = bindingtest::MakeNode(name, rig.Find(parent).GetGameObjectPtr());
        node->QueryTransform()->SetPosition(rig.Find(child).GetPosition());
        rig.Find(child).SetParent(node->QueryTransform());
    }
    // Collects the rig as it stands at the call. A failed validation marks the test as failed but
    // does not stop it, and whatever was collected is returned.
    NamedTransformList BuildList()
    {
        NamedTransformList buildList, checkList;
        core::string error;
        EXPECT_TRUE(AvatarBuilder::ValidateAndCollect(*rig.root, buildList, checkList, description, kHumanoidAvatar, true, error)) << error.c_str();
        return buildList;
    }

    // Must stay ahead of the description: members are initialised in declaration order, and the
    // constructor makes the description from the rig.
    humanoidrig::Rig rig;
    HumanDescription description;
    Avatar* avatar = NewObject<Avatar>();
};

TEST(HumanAvatarBuild, AFullRigMapsEveryBoneAndBothHands)
{
    Build b;
    ASSERT_EQ(b.Run(), core::string());
    const Human& human = b.GetHuman();
    // The bound is 1, not 0: -1 means unmapped, and index 0 would put a bone on the root's node.
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
        EXPECT_GE(human.m_HumanBoneIndex[bone], 1) << GetHumanBoneName(bone);
    ASSERT_TRUE(human.m_HasLeftHand && human.m_HasRightHand);
    for (uint32_t k = 0; k < kHandBoneCount; ++k)
    {
        EXPECT_GE(human.m_LeftHand->m_HandBoneIndex[k], 1);
        EXPECT_GE(human.m_RightHand->m_HandBoneIndex[k], 1);
    }
    // Node 0 stands for the hips' parent, the rig root.
    EXPECT_EQ(b.HumanSkeleton().m_ID[0], 0u);
    // 56 nodes against 55 axes: the one extra is node 0, which is no mapped bone.
    EXPECT_EQ(b.HumanSkeleton().m_Count, 56u);
    EXPECT_EQ(b.HumanSkeleton().m_AxesCount, 55u);
    EXPECT_NEAR(human.m_Scale, 1.0f, 0.1f);
    EXPECT_TRUE(AvatarConstantIsValid(b.Constant()));
}

TEST(HumanAvatarBuild, OnlyTheRequiredBonesGiveNoHands)
{
    Build b(true);
    ASSERT_EQ(b.Run(), core::string());
    const Human& human = b.GetHuman();
    EXPECT_FALSE(human.m_HasLeftHand);
    EXPECT_FALSE(human.m_HasRightHand);
    // An absent hand is a null pointer, so its flag has to be read before the hand is
    // dereferenced.
    EXPECT_EQ(human.m_LeftHand.Get(), nullptr);
    EXPECT_EQ(b.HumanSkeleton().m_AxesCount, 15u);
    // Unmapped bones hold a negative index; the mapped ones must equal the 15 axes counted above.
    int32_t mapped = 0;
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
        mapped += human.m_HumanBoneIndex[bone] >= 0 ? 1 : 0;
    EXPECT_EQ(mapped, 15);
}

TEST(HumanAvatarBuild, AnUnmappedTransformBetweenBonesIsANodeWithoutAxesAndTipsAreLeftOut)
{
    Build b;
    b.Insert("SpineHolder", "Hips", "Spine");
    bindingtest::MakeNode("HeadTop", b.rig.Find("Head").GetGameObjectPtr());
    // The constructor described the rig before these two transforms existed, so it is described
    // again.
    b.description = b.rig.Describe();
    ASSERT_EQ(b.Run(), core::string());
    const Skeleton& skeleton = b.HumanSkeleton();
    // Nodes are found by the id of their path below the root, so the path starts at the hips and
    // omits the rig's own name.
    const int32_t holder = skeleton.FindNodeIndex(b.avatar->AddToTOS("Hips/SpineHolder"));
    ASSERT_GT(holder, 0);
    EXPECT_EQ(skeleton.m_Node[holder].m_AxesId, -1);
    EXPECT_EQ(skeleton.m_Node[b.GetHuman().m_HumanBoneIndex[kSpine]].m_ParentId, holder);
    // The full rig's 56 nodes plus the holder; HeadTop has no bone below it and adds none.
    EXPECT_EQ(skeleton.m_Count, 57u);
}

TEST(HumanAvatarBuild, AModifiedLimitReplacesTheSetUpLimitsInRadians)
{
    Build b;
    HumanLimit& limit = b.description.m_Human[kLeftLowerArm].m_Limit;
    limit.m_Min = Vector3f(-30, -20, -10);
    limit.m_Max = Vector3f(30, 20, 10);
    // This flag, not the values, makes the limit count: the right arm gets the same maximum
    // without it.
    limit.m_Modified = true;
    b.description.m_Human[kRightLowerArm].m_Limit.m_Max = Vector3f(30, 20, 10);
    ASSERT_EQ(b.Run(), core::string());
    const Skeleton& skeleton = b.HumanSkeleton();
    const Axes& axes = skeleton.m_AxesArray[skeleton.m_Node[b.GetHuman().m_HumanBoneIndex[kLeftLowerArm]].m_AxesId];
    // Limits are given in degrees: -30 * pi / 180 = -0.5236, -20 gives -0.3491 and 10 gives
    // 0.1745.
    EXPECT_NEAR(axes.m_Limit.m_Min.x, -0.5236f, 1e-4f);
    EXPECT_NEAR(axes.m_Limit.m_Min.y, -0.3491f, 1e-4f);
    EXPECT_NEAR(axes.m_Limit.m_Max.z, 0.1745f, 1e-4f);
    // Not modified: the set-up's limits stay.
    const Axes& right = skeleton.m_AxesArray[skeleton.m_Node[b.GetHuman().m_HumanBoneIndex[kRightLowerArm]].m_AxesId];
    EXPECT_NE(right.m_Limit.m_Max.x, 30 * 0.0174532924f);
}

TEST(HumanAvatarBuild, RigsTheHumanSkeletonCannotDescribeAreRefused)
{
    // A second "Jaw" beside the hips passes the checks, which look at the first of a name only,
    // but cannot reach the hips.
    Build b;
    b.description.m_VerifyParents = false;
    // Made directly under the root, outside the hips' subtree.
    bindingtest::MakeNode("Jaw", b.rig.root);
    EXPECT_STREQ(b.Run().c_str(), "AvatarBuilder 'Rig': Transform 'Jaw' is not below the hips bone 'Hips'");
    EXPECT_FALSE(b.avatar->IsValid());
}

TEST(HumanAvatarBuild, TheReferenceSkeletonMustAgreeWithTheParents)
{
    Build b;
    // Only the description is changed; in the scene the spine still hangs under the hips, which
    // the message names as the parent found.
    for (SkeletonBone& bone : b.description.m_Skeleton)
        if (bone.m_Name == core::string("Spine"))
            bone.m_ParentName = "Chest";
    EXPECT_STREQ(b.Run().c_str(), "AvatarBuilder 'Rig': Parent for 'Spine' differs from one found in HumanDescription. 'Hips' was found instead of 'Chest'.");
    // A reference root named otherwise still stands for the rig root.
    Build renamed;
    // The root's entry and every entry naming it as parent change together, so the description
    // stays consistent in itself and differs from the scene only in that name.
    renamed.description.m_Skeleton[0].m_Name = "Elsewhere";
    for (SkeletonBone& bone : renamed.description.m_Skeleton)
        if (bone.m_ParentName == core::string("Rig"))
            bone.m_ParentName = "Elsewhere";
    NamedTransformList list;
    core::string path, error;
    // The parent check is called directly on a list collected here, so no other build step can
    // affect the result.
    AvatarBuilder::CollectTransforms(*renamed.rig.root->QueryTransform(), path, list, TransformNameFilter());
    EXPECT_TRUE(AvatarBuilder::CheckSkeletonParents(renamed.description, list, error)) << error.c_str();
}

// A null transform leaves the scene unchanged. A null line means that report must be empty;
// otherwise it is the start of the single line expected.
struct ReportCase
{
    const char* name;
    const char* transform;
    float degrees;  // about x
    float offsetMm;
    const char* positionLine;
    const char* rotationLine;
};

TEST(HumanPoseErrorReport, ReportsNonBoneTurnsAndOffsetsAboveTheThresholds)
{
    // The pairs bracket the thresholds: 0.04 degrees passes and 0.1 is reported, 0.5 mm passes and
    // 2 mm is reported. A mapped bone may turn even 10 degrees unreported.
    const ReportCase cases[] = {
        {"unchanged", nullptr, 0, 0, nullptr, nullptr},
        {"holder 0.1 deg", "SpineHolder", 0.1f, 0, nullptr, "\t'SpineHolder' : rotation error = "},
        {"holder 0.04 deg", "SpineHolder", 0.04f, 0, nullptr, nullptr},
        {"bone 10 deg", "LeftLowerArm", 10.0f, 0, nullptr, nullptr},
        {"2 mm", "Chest", 0, 2.0f, "\t'Chest' : position error = ", nullptr},
        {"0.5 mm", "Chest", 0, 0.5f, nullptr, nullptr},
    };
    for (const ReportCase& c : cases)
    {
        Build b;
        b.Insert("SpineHolder", "Hips", "Spine");
        // Described before the change below, so the reference keeps the original pose while the
        // scene departs from it.
        b.description = b.rig.Describe();
        if (c.transform != nullptr)
        {
            Transform& t = b.rig.Find(c.transform);
            // A quaternion takes half the angle, in radians: 0.1 degrees gives about 0.00087. The
            // turn replaces the local rotation instead of adding to it.
            const float half = c.degrees * 0.5f * 0.0174532924f;
            t.SetLocalRotation(Quaternionf(std::sin(half), 0, 0, std::cos(half)));
            t.SetLocalPosition(t.GetLocalPosition() + Vector3f(c.offsetMm * 0.001f, 0, 0));
        }
        ASSERT_EQ(b.Run(), core::string()) << c.name;
        core::string positions, rotations;
        const bool clean = ReportHumanPoseErrors(b.Constant(), b.BuildList(), positions, rotations);
        EXPECT_EQ(clean, c.positionLine == nullptr && c.rotationLine == nullptr) << c.name;
        for (const auto& [text, line] : {std::pair(&positions, c.positionLine), std::pair(&rotations, c.rotationLine)})
        {
            if (line == nullptr)
            {
                EXPECT_STREQ(text->c_str(), "") << c.name;
                continue;
            }
            // Only the start is compared, since the measured error follows it.
            EXPECT_EQ(std::string(text->c_str()).rfind(line, 0), 0u) << c.name << ": " << text->c_str();
            // One newline means one transform reported: an error must not be repeated for the
            // transforms below it.
            EXPECT_EQ(std::count(text->c_str(), text->c_str() + text->size(), '\n'), 1) << c.name;
        }
    }
}

TEST(HumanPoseErrorReport, AGenericAvatarHasNothingToReport)
{
    humanoidrig::Rig rig;
    Avatar* avatar = NewObject<Avatar>();
    ASSERT_EQ(AvatarBuilder::BuildAvatar(*avatar, *rig.root, HumanDescription(), AvatarBuilderOptions{}), core::string());
    core::string positions, rotations;
    // Without a human there is no pose to compare, so even an empty list gives a clean result.
    EXPECT_TRUE(ReportHumanPoseErrors(*avatar->GetAsset(), NamedTransformList(), positions, rotations));
    DestroySingleObject(avatar);
}
}
