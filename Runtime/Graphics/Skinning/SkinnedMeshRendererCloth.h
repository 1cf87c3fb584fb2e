#pragma once
// The root pose a skinned renderer records for its cloth each frame, in temporary job memory.
#include "Runtime/Graphics/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"

struct ClothPose
{
    Matrix4x4f worldToLocalNoScale;  // the root bone's, scale left out
    Matrix3x3f worldScale;           // the root's world rotation-free scale
    Quaternionf rotation;            // the root's world rotation
    Vector3f lossyScale;
    Vector3f position;               // the root's world position
};
