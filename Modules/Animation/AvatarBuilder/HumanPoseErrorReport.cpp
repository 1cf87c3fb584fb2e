/*
 * Compares two poses of the human skeleton node by node: the one stored with the human, and the
 * avatar's default pose copied onto the same skeleton. The body and hand bones are marked first,
 * because their rotation is left out of the comparison. Findings are appended as text, with each
 * human skeleton node turned back into a transform name through the constant's index array.
 */
#include "Modules/Animation/AvatarBuilder/HumanPoseErrorReport.h"
#include <cmath>
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/SkeletonOperations.h"
#include "Runtime/Core/Text/Format.h"

namespace
{
const float kPositionThresholdMm = 1.0f;
const float kRotationThresholdDegrees = 0.05f;
const float kDegreesPerRadian = 57.29578f;

// Calls add up in `bones`, since nothing is cleared: body and hands share one array. Negative and
// out-of-range indices are skipped.
void MarkBones(const int32_t* indices, size_t count, dynamic_array<bool>& bones)
{
    for (size_t i = 0; i < count; ++i)
        if (indices[i] >= 0 && size_t(indices[i]) < bones.size())
            bones[indices[i]] = true;
}

// Dividing by the human's scale makes the limit relative to body size: 0.002 units apart at scale
// 0.5 gives 0.002 / 0.5 * 1000 = 4 mm. The scale must not be zero.
float PositionErrorMm(const xform& reference, const xform& scene, float scale)
{
    const float dx = reference.t.x - scene.t.x;
    const float dy = reference.t.y - scene.t.y;
    const float dz = reference.t.z - scene.t.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz) / scale * 1000.0f;
}

// The angle of the rotation between the two, 0 to 180 degrees.
float RotationErrorDegrees(const float4& scene, const float4& reference)
{
    // scene * conjugate(reference)
    const float ax = scene.x, ay = scene.y, az = scene.z, aw = scene.w;
    const float bx = -reference.x, by = -reference.y, bz = -reference.z, bw = reference.w;
    float x = aw * bx + ax * bw + ay * bz - az * by;
    float y = aw * by - ax * bz + ay * bw + az * bx;
    float z = aw * bz + ax * by - ay * bx + az * bw;
    float w = aw * bw - ax * bx - ay * by - az * bz;
    const float length = std::sqrt(x * x + y * y + z * z + w * w);
    // Written as a negation so that a NaN length also ends here.
    if (!(length > 0.0f))
        return 0.0f;
    x /= length;
    y /= length;
    z /= length;
    w /= length;
    // Rounding can leave the sum just above 1, and the square root of 1 - v2 would then be NaN. As
    // c is not negative, a quaternion and its negative give the same angle: v = 0.5 gives 30
    // degrees, doubled to 60.
    const float v2 = std::fmin(x * x + y * y + z * z, 1.0f);
    const float v = std::sqrt(v2);
    const float c = std::sqrt(1.0f - v2);
    return 2.0f * std::atan2(v, c) * kDegreesPerRadian;
}

const char* RecordName(const AvatarConstant& constant, const NamedTransformList& list, size_t node)
{
    if (node >= constant.m_HumanSkeletonIndexCount)
        return "";
    const int32_t record = constant.m_HumanSkeletonIndexArray[node];
    return record >= 0 && size_t(record) < list.size() ? list[record].name.c_str() : "";
}
}

bool ReportHumanPoseErrors(const AvatarConstant& constant, const NamedTransformList& list, core::string& positionErrors, core::string& rotationErrors)
{
    const Human* human = constant.m_Human.Get();
    if (human == nullptr || human->m_Skeleton.Get() == nullptr || human->m_Skeleton->m_Count == 0)
        return true;
    const Skeleton& skeleton = *human->m_Skeleton;
    LabelAllocator allocator(kMemTempAlloc);
    SkeletonPose* scene = CreateSkeletonPose(skeleton, allocator);
    if (scene == nullptr)
        return true;
    SkeletonPoseCopyByID(*constant.m_AvatarSkeleton, *constant.m_DefaultPose, skeleton, *scene);

    dynamic_array<bool> bones(skeleton.m_Count, false, kMemTempAlloc);
    MarkBones(human->m_HumanBoneIndex, kHumanBoneCount, bones);
    if (human->m_LeftHand.Get() != nullptr)
        MarkBones(human->m_LeftHand->m_HandBoneIndex, kHandBoneCount, bones);
    if (human->m_RightHand.Get() != nullptr)
        MarkBones(human->m_RightHand->m_HandBoneIndex, kHandBoneCount, bones);

    bool clean = true;
    const SkeletonPose& reference = *human->m_SkeletonPose;
    // Nodes numbered before the left upper leg are not compared. Without that bone the start is
    // m_Count, so the loop does not run and the result is true.
    const int32_t first = human->m_HumanBoneIndex[kLeftUpperLeg];
    for (size_t i = first < 0 ? skeleton.m_Count : size_t(first); i < skeleton.m_Count && i < reference.m_Count; ++i)
    {
        const float position = PositionErrorMm(reference.m_X[i], scene->m_X[i], human->m_Scale);
        if (position > kPositionThresholdMm)
        {
            positionErrors += FormatString("\t'%s' : position error = %f mm\n", RecordName(constant, list, i), double(position));
            clean = false;
        }
        if (bones[i])
            continue;
        const float rotation = RotationErrorDegrees(scene->m_X[i].q, reference.m_X[i].q);
        if (rotation > kRotationThresholdDegrees)
        {
            rotationErrors += FormatString("\t'%s' : rotation error = %f deg\n", RecordName(constant, list, i), double(rotation));
            clean = false;
        }
    }
    // The returns above come before the pose exists; a new return inside the loop would have to
    // destroy it too.
    DestroySkeletonPose(scene, allocator);
    return clean;
}
