// Humanoid queries over avatars built from a T-pose rig: neutral answers for missing bones, hands
// and ids, the muscle-frame rotations, and the in-place setters.
#include "Modules/Animation/Animator/AvatarHumanQueries.h"
#include <gtest/gtest.h>
#include <cmath>
#include "Modules/Animation/Animator/Avatar.h"
#include "Modules/Animation/Animator/HumanTrait.h"
#include "Modules/Animation/AvatarBuilder/AvatarBuilder.h"
#include "Runtime/Testing/Animation/HumanoidRig.h"
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Objects/Object.h"

namespace avatarqueriestest
{
using namespace AvatarHumanQueries;

// Builds a humanoid avatar from a test rig and owns both for the length of one test. All members
// exist before the constructor body runs, so the build can use the rig, the new avatar and the
// error text. The destructor destroys the avatar first, and the rig goes afterwards as a member. A
// test has to check that error is empty before it follows Constant().
struct HumanAvatar
{
    explicit HumanAvatar(bool onlyRequired = false) : rig(onlyRequired)
    {
        HumanDescription description = rig.Describe();
        error = AvatarBuilder::BuildAvatar(*avatar, *rig.root, description, AvatarBuilderOptions{kHumanoidAvatar, true});
    }
    ~HumanAvatar() { DestroySingleObject(avatar); }
    // The cast lets tests pass the avatar's own constant to the setters and see the edits in
    // place. The pointer is good only while this HumanAvatar lives.
    AvatarConstant* Constant() { return const_cast<AvatarConstant*>(avatar->GetAsset()); }

    humanoidrig::Rig rig;
    Avatar* avatar = NewObject<Avatar>();
    core::string error;
};

// A tolerance of 0 asks for equal components, apart from the common sign.
void ExpectQuatNear(const float4& a, const float4& b, float tolerance)
{
    // q and -q are the same rotation.
    float sign = math::Dot(a, b) < 0.0f ? -1.0f : 1.0f;
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(a[c], sign * b[c], tolerance) << "component " << c;
}

// Checks the neutral answer of each per-bone query: index -1, length 0, identity rotations and
// limit signs of 1. It takes a null constant as well as a bone the avatar lacks, so both cases are
// held to the same answers.
void ExpectNoBone(AvatarConstant* constant, int32_t bone)
{
    SCOPED_TRACE(bone);
    const float4 identity(0, 0, 0, 1);
    EXPECT_EQ(GetHumanBoneSkeletonIndex(constant, bone), -1);
    EXPECT_EQ(GetAxisLength(constant, bone), 0.0f);
    ExpectQuatNear(GetPreRotation(constant, bone), identity, 0.0f);
    ExpectQuatNear(GetPostRotation(constant, bone), identity, 0.0f);
    EXPECT_TRUE(GetLimitSign(constant, bone) == float3(1, 1, 1));
    // The angles and rotations passed here are not neutral themselves, so an identity result shows
    // that the input was ignored rather than converted.
    ExpectQuatNear(GetZYRoll(constant, bone, float3(0.5f, 0.5f, 0.5f)), identity, 0.0f);
    ExpectQuatNear(GetZYPostQ(constant, bone, float4(0, 0.6f, 0, 0.8f), float4(0.6f, 0, 0, 0.8f)), identity, 0.0f);
}

TEST(AvatarHumanQueries, WithoutAvatarEveryQueryAnswersItsDefault)
{
    EXPECT_FALSE(isValid(nullptr));
    EXPECT_FALSE(isHuman(nullptr));
    EXPECT_FALSE(hasRootMotion(nullptr));
    EXPECT_EQ(humanScale(nullptr), 1.0f);
    EXPECT_EQ(leftFeetBottomHeight(nullptr), 0.0f);
    EXPECT_FALSE(HasCollider(nullptr, 0));
    // The setters have no result to compare. With a null constant they only have to return.
    SetParameter(nullptr, 0, 1.0f);
    SetMuscleMinMax(nullptr, 0, -10.0f, 10.0f);
    ExpectNoBone(nullptr, 0);
}

TEST(AvatarHumanQueries, MissingHandsAndOutOfRangeBonesMapToNothing)
{
    HumanAvatar a(true);
    // An empty text means the build succeeded. ASSERT stops the test here, before a constant that
    // may not exist is followed.
    ASSERT_EQ(a.error, core::string());
    AvatarConstant* constant = a.Constant();
    EXPECT_TRUE(isValid(constant));
    EXPECT_TRUE(isHuman(constant));
    for (int32_t bone = 25; bone <= 39; ++bone)
        ExpectNoBone(constant, bone);
    // Optional body bones the rig leaves out, and numbers no bone has.
    for (int32_t bone : {int32_t(kChest), -1, 55, 99})
        ExpectNoBone(constant, bone);
    EXPECT_FALSE(HasCollider(constant, 25));
    EXPECT_FALSE(HasCollider(constant, -1));
}

TEST(AvatarHumanQueries, BonesOfAFullRigHaveFramesAndFeetHeights)
{
    HumanAvatar a;
    ASSERT_EQ(a.error, core::string());
    AvatarConstant* constant = a.Constant();
    for (int32_t bone = 0; bone < HumanTrait::kBoneCount; ++bone)
        EXPECT_GE(GetHumanBoneSkeletonIndex(constant, bone), 0) << bone;
    // A foot's height above the ground is the axis length of its own frame, so the two are
    // compared exactly and not within a tolerance.
    EXPECT_EQ(leftFeetBottomHeight(constant), GetAxisLength(constant, kLeftFoot));
    EXPECT_EQ(rightFeetBottomHeight(constant), GetAxisLength(constant, kRightFoot));
    EXPECT_GT(leftFeetBottomHeight(constant), 0.0f);
    EXPECT_EQ(humanScale(constant), constant->m_Human->m_Scale);
    ExpectQuatNear(GetZYRoll(constant, kLeftUpperArm, float3(0, 0, 0)), float4(0, 0, 0, 1), 1e-6f);
}

TEST(AvatarHumanQueries, ZYPostQRemovesTheTwistOfATypeOneFrame)
{
    HumanAvatar a;
    ASSERT_EQ(a.error, core::string());
    AvatarConstant* constant = a.Constant();
    int32_t bone = -1;
    // Takes the first bone whose frame has type 1. A bone without a node or a node without axes
    // gives -1, and both are tested before they are used as array indices. The loop ends as soon
    // as bone is set.
    for (int32_t b = 0; b < kHumanBoneCount && bone < 0; ++b)
    {
        int32_t node = GetHumanBoneSkeletonIndex(constant, b);
        int32_t axesId = node >= 0 ? constant->m_Human->m_Skeleton->m_Node[node].m_AxesId : -1;
        if (axesId >= 0 && constant->m_Human->m_Skeleton->m_AxesArray[axesId].m_Type == 1)
            bone = b;
    }
    ASSERT_GE(bone, 0) << "no type-1 frame in the rig";
    const float4 pre = GetPreRotation(constant, bone), post = GetPostRotation(constant, bone);
    // The raw components have a squared length of 0.95, so they must be normalised to form a
    // rotation.
    const float4 parent = math::Normalize(float4(0.1f, 0.3f, -0.2f, 0.9f));
    // A quaternion holds half the angle: 10 degrees, about 0.1745 radians, makes a twist of 20
    // degrees about x.
    const float half = 10.0f * 0.017453292f;
    const float4 twist(std::sin(half), 0, 0, std::cos(half));
    // The rotation is parent * pre * twist * conjugate(post). Multiplying by post on the right
    // cancels the last factor, and dropping the twist about x then leaves parent * pre, which is
    // the expected value.
    const float4 rotation = math::QuatMul(math::QuatMul(math::QuatMul(parent, pre), twist), math::Conjugate(post));
    ExpectQuatNear(GetZYPostQ(constant, bone, parent, rotation), math::Normalize(math::QuatMul(parent, pre)), 1e-5f);
}

TEST(AvatarHumanQueries, SettersEditTheHumanInPlace)
{
    HumanAvatar a;
    ASSERT_EQ(a.error, core::string());
    AvatarConstant* constant = a.Constant();
    // A reference into the avatar's constant, so each read after a setter sees the edited value.
    Human& human = *constant->m_Human;
    const float armTwist = human.m_ArmTwist, feetSpacing = human.m_FeetSpacing;
    // Ids 7 and -1 name no parameter and must leave both values alone, while id 6 below does reach
    // m_FeetSpacing.
    SetParameter(constant, 7, 0.9f);
    SetParameter(constant, -1, 0.9f);
    EXPECT_EQ(human.m_ArmTwist, armTwist);
    EXPECT_EQ(human.m_FeetSpacing, feetSpacing);
    SetParameter(constant, 6, 0.25f);
    EXPECT_EQ(human.m_FeetSpacing, 0.25f);

    // Left Lower Leg Stretch: one component of the knee's limits changes, in radians.
    const int32_t muscle = 24;
    const int32_t bone = HumanTrait::BoneFromMuscle(muscle);
    int32_t dof = 0;
    // Finds which of the bone's axes the muscle drives. BoneFromMuscle and MuscleFromBone must
    // agree, because the loop ends only when the muscle is found.
    while (HumanTrait::MuscleFromBone(bone, dof) != muscle)
        ++dof;
    const Skeleton& skeleton = *human.m_Skeleton;
    const Axes& axes = skeleton.m_AxesArray[skeleton.m_Node[GetHumanBoneSkeletonIndex(constant, bone)].m_AxesId];
    // This has to be a copy: axes refers to the live frame, which the next call changes.
    const AxesLimit limitBefore = axes.m_Limit;
    SetMuscleMinMax(constant, muscle, -30.0f, 60.0f);
    for (int c = 0; c < 3; ++c)
    {
        // The setter takes degrees and the limits hold radians, so -30 becomes about -0.5236 and
        // 60 about 1.0472. The other two components must keep their old values.
        EXPECT_FLOAT_EQ(axes.m_Limit.m_Min[c], c == dof ? -30.0f * 0.017453292f : limitBefore.m_Min[c]);
        EXPECT_FLOAT_EQ(axes.m_Limit.m_Max[c], c == dof ? 60.0f * 0.017453292f : limitBefore.m_Max[c]);
    }
    // Muscle numbers outside the range only have to be tolerated; nothing is compared after these
    // calls.
    SetMuscleMinMax(constant, 95, -30.0f, 60.0f);
    SetMuscleMinMax(constant, -1, -30.0f, 60.0f);
}
}
