#include "tools/data-folder-builder/AnimatedBoneFixture.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/ClipBuilding/MuscleClipBuilder.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Objects/Transform.h"
#include "tools/data-folder-builder/PlacedObjects.h"

namespace databuilder
{
namespace
{
const char kBonePath[] = "Bone";
const Vector3f kEndPosition(1.0f, 2.0f, 3.0f);
const float kSlideSeconds = 1.0f;

// Two keys whose tangents are the line between them, compiled into the form the Animator samples.
AnimationClip* AddSlideClip(FileUnderConstruction& level)
{
    AnimationClip* clip = level.Add<AnimationClip>();
    if (clip == nullptr)
        return nullptr;
    clip->SetName("Slide");
    clip->SetLegacy(false);
    AnimationCurveVec3 curve;
    KeyframeTpl<Vector3f> first(0.0f, Vector3f(0.0f, 0.0f, 0.0f)), last(kSlideSeconds, kEndPosition);
    first.inSlope = first.outSlope = last.inSlope = last.outSlope = kEndPosition / kSlideSeconds;
    curve.AddKey(first);
    curve.AddKey(last);
    clip->AddPositionCurve(curve, core::string(kBonePath));

    MuscleClipBuildInfo info;
    info.startTime = 0.0f;
    info.stopTime = kSlideSeconds;
    AddPositionCurve(clip->GetPositionCurves()[0].curve, core::string(kBonePath), info, true);
    if (!StoreAnimatorClip(*clip, info))
        return nullptr;
    return clip;
}
} // namespace

bool AddAnimatedBone(FileUnderConstruction& level, const std::string&, int, std::vector<Object*>&)
{
    GameObject* root = AddPlacedObject(level, "AnimatedRoot", Vector3f(0.0f, 0.0f, 0.0f));
    GameObject* bone = root != nullptr ? AddGameObject(level, kBonePath, root->QueryComponent<Transform>(), {}) : nullptr;
    Animator* animator = bone != nullptr ? AddComponentTo<Animator>(level, *root) : nullptr;
    if (animator != nullptr && AddSlideClip(level) != nullptr)
    {
        MarkStoredActive(*bone);
        const int32_t kAlwaysAnimate = 0;
        animator->SetCullingMode(kAlwaysAnimate);
        if (AddScript(level, *root, "AnimatedBoneRun"))
            return true;
    }
    ErrorString("The data-folder builder cannot write the animated bone, its Animator or its clip");
    return false;
}
}
