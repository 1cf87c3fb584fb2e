// The avatar builder's script calls: a humanoid described by a compiled script gives the same
// constant as the same description built natively, and a missing game object raises.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include "Modules/Animation/Animator/Avatar.h"
#include "Modules/Animation/AvatarBuilder/AvatarBuilder.h"
#include "Modules/Animation/AvatarBuilder/AvatarBuilderBindings.h"
#include "Modules/Animation/Animator/HumanPoseHandler.h"
#include "Modules/Animation/Bindings/Script/AnimationScriptBlocks.h"
#include "Runtime/Testing/Animation/AnimationScriptDomain.h"
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Testing/Mono/ScriptTestSupport.h"

namespace avatarbuilderscripts
{
// The rig of the script's probe, with the same numbers.
struct RigBone
{
    const char* name;
    // Index into kRig, -1 for the top. It must be lower than the entry's own index, because
    // MakeScriptRig looks the parent up among the nodes already made.
    int parent;
    // Position relative to the parent. Summed along the chain, the head stands at 1 + 0.1 + 0.55 =
    // 1.65 and the left foot at 1 - 0.05 - 0.45 - 0.42 = 0.08.
    float x, y, z;
};
// Below the top entry, each transform has the name of the human bone it plays, so one name serves
// both sides of the mapping.
const RigBone kRig[] = {
    {"Rig", -1, 0, 0, 0}, {"Hips", 0, 0, 1, 0}, {"LeftUpperLeg", 1, -0.1f, -0.05f, 0}, {"RightUpperLeg", 1, 0.1f, -0.05f, 0},
    {"LeftLowerLeg", 2, 0, -0.45f, 0}, {"RightLowerLeg", 3, 0, -0.45f, 0}, {"LeftFoot", 4, 0, -0.42f, 0}, {"RightFoot", 5, 0, -0.42f, 0},
    {"Spine", 1, 0, 0.1f, 0}, {"Head", 8, 0, 0.55f, 0}, {"LeftUpperArm", 8, -0.18f, 0.4f, 0}, {"RightUpperArm", 8, 0.18f, 0.4f, 0},
    {"LeftLowerArm", 10, -0.27f, 0, 0}, {"RightLowerArm", 11, 0.27f, 0, 0}, {"LeftHand", 12, -0.25f, 0, 0}, {"RightHand", 13, 0.25f, 0, 0},
};

GameObject* MakeScriptRig()
{
    GameObject* nodes[std::size(kRig)];
    for (size_t i = 0; i < std::size(kRig); ++i)
    {
        nodes[i] = MakeGameObject(kRig[i].name, true);
        if (kRig[i].parent >= 0)
            nodes[i]->QueryTransform()->SetParent(nodes[kRig[i].parent]->QueryTransform());
        // Set after the parent, so that the value stands as the local offset whatever SetParent
        // does to the position.
        nodes[i]->QueryTransform()->SetLocalPosition(Vector3f(kRig[i].x, kRig[i].y, kRig[i].z));
    }
    return nodes[0];
}

// Gives 16 skeleton entries but 15 human bones, as the top entry plays none.
HumanDescription DescribeScriptRig()
{
    HumanDescription d;
    for (size_t i = 0; i < std::size(kRig); ++i)
    {
        SkeletonBone& s = d.m_Skeleton.emplace_back();
        s.m_Name = kRig[i].name;
        s.m_ParentName = kRig[i].parent >= 0 ? kRig[kRig[i].parent].name : "";
        s.m_Position = Vector3f(kRig[i].x, kRig[i].y, kRig[i].z);
        if (i == 0)
            continue;
        HumanBone& b = d.m_Human.emplace_back(core::string(kRig[i].name));
        b.m_BoneName = kRig[i].name;
        b.m_Limit.m_Min = Vector3f(-30, -20, -10);
        b.m_Limit.m_Max = Vector3f(30, 20, 10);
        // All bones carry the same limit numbers, but only the left lower arm marks them as
        // modified. The comparison of the constants therefore also depends on the flag, not just
        // on the numbers.
        b.m_Limit.m_Modified = std::strcmp(kRig[i].name, "LeftLowerArm") == 0;
    }
    return d;
}

ScriptingClassPtr AvatarProbeClass()
{
    return FindScriptingClassInImage(animationscripts::TestScriptImage(), "AnimationBindingTests", "AvatarProbe");
}
}
using namespace avatarbuilderscripts;

TEST(AvatarBuilderScripts, AScriptDescriptionBuildsTheSameConstantAsANativeOne)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    // The scripting domain is started in a child process, so the test process keeps none of its
    // state. The parent sees the exit code, where 0 means the body ran to its end, and the output.
    ChildResult result = RunInChild([] {
        CHILD_CHECK(animationscripts::StartAnimationScriptDomain());
        // The probe's Build calls into the native builder, so the calls must be registered before
        // it runs.
        RegisterInternalCallBlock(kAvatarBuilderCalls);
        GameObject* rig = MakeScriptRig();
        void* arguments[] = {GetScriptingWrapper(rig)};
        ScriptingObjectPtr managed = CallStaticScriptingMethod(AvatarProbeClass(), "Build", arguments);
        CHILD_CHECK(managed != nullptr);
        Avatar* scripted = static_cast<Avatar*>(GetScriptingObjectCachedPtr(managed));
        CHILD_CHECK(scripted != nullptr && scripted->IsValid());
        // Built from the same game object as the scripted avatar, so a difference can come only
        // from the description or from the path it took.
        Avatar* native = AvatarBuilder::BuildHumanAvatar(*rig, DescribeScriptRig());
        CHILD_CHECK(native != nullptr && native->IsValid());
        // Rules out a match between two constants that both lack the human part.
        CHILD_CHECK(AvatarConstantIsHuman(*native->GetAsset()));
        CHILD_CHECK(scripted->GetAvatarSize() == native->GetAvatarSize());
        // The sizes are compared first, so this reads the same length from both. Equal bytes in
        // two separate blocks also mean that the constant holds no absolute addresses of its own
        // parts, as those would differ.
        CHILD_CHECK(std::memcmp(scripted->GetAsset(), native->GetAsset(), native->GetAvatarSize()) == 0);
        CHILD_CHECK(scripted->GetTOS() == native->GetTOS());

        // The probe returns the message as a string, so the error is checked as text and does not
        // end the child.
        ScriptingObjectPtr message = CallStaticScriptingMethod(AvatarProbeClass(), "GenericWithoutObject", nullptr);
        CHILD_CHECK(ScriptingObjectToUtf8String(message) == core::string("go is null"));
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

// A script's pose handler on a humanoid avatar reads what the native handler reads (body, then
// the 95 muscles) from a rig with a bent spine, and a pose it writes back moves the rig.
TEST(AvatarBuilderScripts, AScriptReadsAndWritesTheHumanPoseOfAHumanoidAvatar)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(animationscripts::StartAnimationScriptDomain());
        RegisterAnimationScriptBlocks();
        GameObject* rig = MakeScriptRig();
        Avatar* avatar = AvatarBuilder::BuildHumanAvatar(*rig, DescribeScriptRig());
        CHILD_CHECK(avatar != nullptr && avatar->IsValid() && AvatarConstantIsHuman(*avatar->GetAsset()));
        Transform* root = rig->QueryTransform();
        Transform* spine = root->FindDescendantByName("Spine");
        CHILD_CHECK(spine != nullptr);
        // 15 degrees about x: the sine and cosine of 7.5 degrees are 0.1305262 and 0.9914449.
        spine->SetLocalRotation(Quaternionf(0.1305262f, 0.0f, 0.0f, 0.9914449f));

        void* arguments[] = {GetScriptingWrapper(avatar), GetScriptingWrapper(root)};
        ScriptingArrayPtr read = reinterpret_cast<ScriptingArrayPtr>(CallStaticScriptingMethod(AvatarProbeClass(), "ReadHumanPose", arguments));
        // Three floats of position and four of rotation come first, so muscle i is at index 7 + i
        // and the length is 7 + 95 = 102.
        CHILD_CHECK(read != nullptr && GetScriptingArrayLength(read) == 7 + HumanPoseHandler::kMuscleCount);
        const float* seen = static_cast<const float*>(GetScriptingArrayElementPtr(read, 0, int32_t(sizeof(float))));

        HumanPoseHandler native(avatar, root);
        Vector3f position;
        Quaternionf rotation;
        float muscles[HumanPoseHandler::kMuscleCount] = {};
        CHILD_CHECK(native.GetHumanPose(position, rotation, muscles));
        // Same order as the script's array, with w last in the rotation.
        const float expected[7] = {position.x, position.y, position.z, rotation.x, rotation.y, rotation.z, rotation.w};
        for (int i = 0; i < 7; ++i)
            CHILD_CHECK(std::fabs(seen[i] - expected[i]) < 1e-5f);
        int bent = 0;
        for (int i = 0; i < HumanPoseHandler::kMuscleCount; ++i)
        {
            CHILD_CHECK(std::fabs(seen[7 + i] - muscles[i]) < 1e-5f);
            bent += std::fabs(muscles[i]) > 0.01f ? 1 : 0;
        }
        // Without a muscle clearly away from zero, two poses full of zeros would pass the
        // comparison above.
        CHILD_CHECK(bent > 0);

        // Every muscle at zero moves the spine out of its bend and reads back as zero.
        CallStaticScriptingMethod(AvatarProbeClass(), "RelaxHumanPose", arguments);
        // The native handler reads the rig again, so what the script wrote has to arrive through
        // the transforms. `arguments` still holds the same avatar and root.
        CHILD_CHECK(native.GetHumanPose(position, rotation, muscles));
        for (float muscle : muscles)
            CHILD_CHECK(std::fabs(muscle) < 1e-4f);
        // Looks at the transform itself, so the test does not rest on the handler's readings
        // alone.
        CHILD_CHECK(std::fabs(spine->GetLocalRotation().x - 0.1305262f) > 0.01f);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}
