#pragma once
// Reads the humanoid pose of a Transform hierarchy as muscle values, or imposes one, without an
// Animator: made for an avatar and the hierarchy's root Transform, it keeps the bindings and pose
// buffers it needs between calls. The pose is the body position and rotation and 95 muscle values
// (55 body, 20 left-hand, 20 right-hand).
#include "Runtime/Animation/AnimationAllocator.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"

class Avatar;
class Transform;
struct AvatarConstant;
struct AvatarMemory;
struct AvatarOutput;
struct AvatarTransformBindings;
struct AvatarWorkspace;
struct HumanPose;
struct SkeletonPose;

class HumanPoseHandler
{
public:
    static const int32_t kMuscleCount = 95;

    // Either may be null: the handler then answers false to every call.
    HumanPoseHandler(const Avatar* avatar, Transform* root);
    virtual ~HumanPoseHandler();
    HumanPoseHandler(const HumanPoseHandler&) = delete;
    HumanPoseHandler& operator=(const HumanPoseHandler&) = delete;

    bool IsValid() const { return m_Bindings != nullptr; }
    // `muscles` holds kMuscleCount values. False, writing nothing, without a humanoid avatar and
    // root or when the pose cannot be placed.
    bool GetHumanPose(Vector3f& bodyPosition, Quaternionf& bodyRotation, float* muscles);
    bool SetHumanPose(const Vector3f& bodyPosition, const Quaternionf& bodyRotation, const float* muscles);

private:
    void Release();

    LabelAllocator m_Allocator{kMemAnimation};
    const AvatarConstant* m_Avatar = nullptr;
    Transform* m_Root = nullptr;
    AvatarTransformBindings* m_Bindings = nullptr;
    // Avatar skeleton: global pose; human skeleton: local, global and three working poses; the
    // avatar records hold the rig's local pose and the human poses of the way back.
    SkeletonPose* m_RigGlobal = nullptr;
    SkeletonPose* m_HumanLocal = nullptr;
    SkeletonPose* m_HumanGlobal = nullptr;
    SkeletonPose* m_HumanGlobal2 = nullptr;
    SkeletonPose* m_HumanLocal2 = nullptr;
    SkeletonPose* m_HumanWork = nullptr;
    AvatarWorkspace* m_Workspace = nullptr;
    AvatarMemory* m_Memory = nullptr;
    AvatarOutput* m_Output = nullptr;
};
