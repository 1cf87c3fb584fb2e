#pragma once
// What a script or a tool says about a rig before an avatar is made of it: which transform plays
// which human bone (with optional muscle limits), the reference pose of every transform, and the
// body tuning values. Plus the options of one build and the transform lists the builder gathers
// from the rig's hierarchy.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"

class Transform;

// Limits in degrees. Only a modified limit replaces the limits the avatar's set-up gives a bone;
// centre and length are carried for tools and not read by the builder.
struct HumanLimit
{
    Vector3f m_Min = Vector3f(0, 0, 0);
    Vector3f m_Max = Vector3f(0, 0, 0);
    Vector3f m_Center = Vector3f(0, 0, 0);
    float m_Length = 0.0f;
    bool m_Modified = false;
};

struct HumanBone
{
    HumanBone() = default;
    explicit HumanBone(const core::string& humanName) : m_HumanName(humanName) {}

    // The name of the scene transform, and the human bone it plays (one of the 55 bone names,
    // compared byte for byte).
    core::string m_BoneName;
    core::string m_HumanName;
    HumanLimit m_Limit;
};

// One transform of the reference pose, local to its parent. An empty parent name is not compared.
struct SkeletonBone
{
    core::string m_Name;
    core::string m_ParentName;
    Vector3f m_Position = Vector3f(0, 0, 0);
    Quaternionf m_Rotation = Quaternionf(0, 0, 0, 1);
    Vector3f m_Scale = Vector3f(1, 1, 1);
};

struct HumanDescription
{
    dynamic_array<HumanBone> m_Human;
    // Entry 0 describes the avatar root.
    dynamic_array<SkeletonBone> m_Skeleton;
    float m_ArmTwist = 0.5f;
    float m_ForeArmTwist = 0.5f;
    float m_UpperLegTwist = 0.5f;
    float m_LegTwist = 0.5f;
    float m_ArmStretch = 0.05f;
    float m_LegStretch = 0.05f;
    float m_FeetSpacing = 0.0f;
    // Generic avatars: the transform that carries root motion and its rotation.
    core::string m_RootMotionBoneName;
    Quaternionf m_RootMotionBoneRotation = Quaternionf(0, 0, 0, 1);
    bool m_HasTDoF = false;
    // Humanoid avatars: compare every transform's parent with the reference skeleton.
    bool m_VerifyParents = true;
};

enum AvatarType : int32_t
{
    kGenericAvatar = 2,
    kHumanoidAvatar = 3,
};

struct AvatarBuilderOptions
{
    // Anything but kHumanoidAvatar builds a generic avatar.
    int32_t avatarType = kGenericAvatar;
    // Collect only the transforms whose names occur in the description's skeleton.
    bool useSkeletonFilter = false;
};

// A transform of the rig with its name and its path below the avatar root ("" for the root).
struct NamedTransform
{
    core::string name;
    core::string path;
    Transform* transform = nullptr;
};

// Depth-first pre-order: a transform before its children, children in their order.
typedef dynamic_array<NamedTransform> NamedTransformList;
typedef dynamic_array<core::string> TransformNameFilter;

// The 55 human bone names: the 25 body bones, then "Left " and "Right " + finger + " " + phalanx
// for finger bones 0 to 14 of each hand (finger k / 3, phalanx k % 3). Null outside 0 to 54.
const char* GetHumanBoneNameWithFingers(int32_t bone);
