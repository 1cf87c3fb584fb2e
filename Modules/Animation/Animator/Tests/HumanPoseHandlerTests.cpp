// Reading and imposing a humanoid pose on a T-pose rig through a pose handler.
#include "Modules/Animation/Animator/HumanPoseHandler.h"
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "Modules/Animation/Animator/Avatar.h"
#include "Modules/Animation/AvatarBuilder/AvatarBuilder.h"
#include "Runtime/Testing/Animation/HumanoidRig.h"
#include "Runtime/Objects/Object.h"

namespace humanposehandlertest
{
// Pairs a rig with an avatar built from its own transforms. The build error is kept for the test
// to assert on, because a constructor has no return value to report it with.
struct HumanRig
{
    HumanRig()
    {
        HumanDescription description = rig.Describe();
        error = AvatarBuilder::BuildAvatar(*avatar, *rig.root, description, AvatarBuilderOptions{kHumanoidAvatar, true});
    }
    ~HumanRig() { DestroySingleObject(avatar); }

    // Every transform's local position and rotation, in the rig's bone order.
    std::vector<float> Snapshot()
    {
        std::vector<float> values;
        for (int32_t bone : rig.present)
        {
            Transform& t = rig.Find(GetHumanBoneNameWithFingers(bone));
            const Vector3f p = t.GetLocalPosition();
            const Quaternionf q = t.GetLocalRotation();
            // A quaternion and its negation are the same rotation, so w is made non-negative
            // before comparing. Without this, (0, 0, 0, -1) and (0, 0, 0, 1) would count as
            // different poses.
            const float sign = q.w < 0.0f ? -1.0f : 1.0f;
            // Each bone takes seven floats, so a failing index i belongs to entry i / 7 of
            // rig.present and to component i % 7. Index 10, for example, is the second bone's
            // rotation x.
            values.insert(values.end(), {p.x, p.y, p.z, sign * q.x, sign * q.y, sign * q.z, sign * q.w});
        }
        return values;
    }

    humanoidrig::Rig rig;
    Avatar* avatar = NewObject<Avatar>();
    core::string error;
};

TEST(HumanPoseHandler, APoseReadAndWrittenBackLeavesTheHierarchyAsItWas)
{
    HumanRig r;
    ASSERT_EQ(r.error, core::string());
    // A bend the spine's muscles express, so the round trip has something to keep.
    r.rig.Find("Spine").SetLocalRotation(Quaternionf(0.1305262f, 0.0f, 0.0f, 0.9914449f));
    HumanPoseHandler handler(r.avatar, r.rig.root->QueryTransform());
    ASSERT_TRUE(handler.IsValid());
    Vector3f position;
    Quaternionf rotation;
    float muscles[HumanPoseHandler::kMuscleCount] = {};
    ASSERT_TRUE(handler.GetHumanPose(position, rotation, muscles));
    // The spine was turned 15 degrees about x (0.1305262 is the sine of half that). Muscle 0 must
    // pick this up, or the round trip would only prove that a rest pose survives.
    EXPECT_NE(muscles[0], 0.0f);
    // Taken after the read, so the comparison below covers only what SetHumanPose writes.
    const std::vector<float> before = r.Snapshot();
    ASSERT_TRUE(handler.SetHumanPose(position, rotation, muscles));
    const std::vector<float> after = r.Snapshot();
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_NEAR(after[i], before[i], 1e-4f) << i;

    // A zero body rotation from a script leaves finite transforms.
    ASSERT_TRUE(handler.SetHumanPose(position, Quaternionf(0.0f, 0.0f, 0.0f, 0.0f), muscles));
    for (float v : r.Snapshot())
        ASSERT_TRUE(std::isfinite(v));
}

TEST(HumanPoseHandler, WithoutAHumanoidAvatarOrRootNothingIsRead)
{
    HumanRig r;
    Vector3f position(1, 2, 3);
    Quaternionf rotation;
    float muscles[HumanPoseHandler::kMuscleCount] = {};
    // Each handler lacks one thing, the avatar or the root, so either gap alone must make it
    // invalid.
    for (HumanPoseHandler* handler : {new HumanPoseHandler(nullptr, r.rig.root->QueryTransform()), new HumanPoseHandler(r.avatar, nullptr)})
    {
        EXPECT_FALSE(handler->IsValid());
        EXPECT_FALSE(handler->GetHumanPose(position, rotation, muscles));
        EXPECT_FALSE(handler->SetHumanPose(position, rotation, muscles));
        delete handler;
    }
    // A refused read leaves the caller's output as it was, here the 1 set before both attempts.
    EXPECT_EQ(position.x, 1.0f);
}
}
