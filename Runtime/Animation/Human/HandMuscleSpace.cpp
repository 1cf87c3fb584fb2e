// Finger muscle frames, and finger muscles to the finger bones' local rotations and back.
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/Human/FingerTraits.h"
#include "Runtime/Animation/SkeletonAxes.h"

namespace
{
// Null when the node has no frame. The node must be a valid index, because it is not tested here.
const Axes* FingerAxes(const Skeleton& skeleton, int32_t node)
{
    int32_t axesId = skeleton.m_Node[node].m_AxesId;
    return axesId >= 0 ? &skeleton.m_AxesArray[axesId] : nullptr;
}
}

// Sets up a frame for each finger bone the hand has; missing bones are skipped. The inner calls
// need the leading :: because this method hides the free function of the same name.
void Hand::SetupAxes(const Hand& hand, const SkeletonPose& global, Skeleton& skeleton, bool rightHand)
{
    for (int32_t finger = 0; finger < kFingerCount; ++finger)
    {
        int32_t first = kPhalangeCount * finger;
        int32_t proximal = hand.m_HandBoneIndex[first];
        int32_t intermediate = hand.m_HandBoneIndex[first + 1];
        int32_t distal = hand.m_HandBoneIndex[first + 2];
        // A bone without a child takes its direction back from its parent, shortened.
        if (proximal >= 0)
            ::SetupAxes(skeleton, global, GetFingerAxesDefinition(first), proximal, intermediate, rightHand, 1.0f);
        if (intermediate >= 0)
        {
            // The factor depends on which neighbour is used: the distal bone gives 1, the proximal
            // one -0.75. If both are missing, the reference is -1 and the factor stays 1.
            int32_t reference = distal >= 0 ? distal : proximal;
            float factor = distal < 0 && proximal >= 0 ? -0.75f : 1.0f;
            ::SetupAxes(skeleton, global, GetFingerAxesDefinition(first + 1), intermediate, reference, rightHand, factor);
        }
        if (distal >= 0)
            ::SetupAxes(skeleton, global, GetFingerAxesDefinition(first + 2), distal, intermediate, rightHand, intermediate >= 0 ? -0.75f : 1.0f);
    }
}

// Copies frames between hands bone by bone, matched by finger position and not by node number, so
// the two skeletons may be numbered differently.
void Hand::CopyAxes(const Hand& sourceHand, const Skeleton& sourceSkeleton, const Hand& destinationHand, Skeleton& destinationSkeleton)
{
    for (uint32_t k = 0; k < kHandBoneCount; ++k)
    {
        int32_t from = sourceHand.m_HandBoneIndex[k];
        int32_t to = destinationHand.m_HandBoneIndex[k];
        if (from < 0 || to < 0)
            continue;
        const Axes* source = FingerAxes(sourceSkeleton, from);
        int32_t toId = destinationSkeleton.m_Node[to].m_AxesId;
        // Overwrites the frame the destination node already refers to. A node without one is left
        // alone, since no frame is added here.
        if (source != nullptr && toId >= 0)
            destinationSkeleton.m_AxesArray[toId] = *source;
    }
}

// Turns the 20 muscle values into one triple per existing bone and applies them in a single call.
// Bones the hand lacks are left out, so their muscles have no effect.
void Hand::HandPoseToSkeletonPose(const Hand& hand, const Skeleton& skeleton, const HandPose& handPose, SkeletonPose& local)
{
    int32_t nodes[kHandBoneCount];
    float4 triples[kHandBoneCount];
    uint32_t count = 0;
    for (int32_t finger = 0; finger < kFingerCount; ++finger)
    {
        const float* muscles = &handPose.m_DoFArray[kFingerMusclesPerFinger * finger];
        // The proximal bone takes the spread on y and its bend on z; the other two only bend. This
        // agrees with GetMuscleIndex: for finger 2, muscles[2] is muscle 10 and goes to bone 7.
        const float4 fingerTriples[kPhalangeCount] = {float4(0, muscles[1], muscles[0], 0), float4(0, 0, muscles[2], 0), float4(0, 0, muscles[3], 0)};
        for (int32_t phalange = 0; phalange < kPhalangeCount; ++phalange)
        {
            int32_t node = hand.m_HandBoneIndex[kPhalangeCount * finger + phalange];
            if (node < 0)
                continue;
            // Both arrays are filled at the same position, without gaps, because the call below
            // pairs them by index.
            triples[count] = fingerTriples[phalange];
            nodes[count++] = node;
        }
    }
    SkeletonSetDoFs(skeleton, local, triples, nodes, count);
}

// The inverse of HandPoseToSkeletonPose, with `offset` added to each value read. Muscles of
// missing bones are not written, so the caller's earlier values remain in handPose.
void Hand::SkeletonPoseToHandPose(const Hand& hand, const Skeleton& skeleton, const SkeletonPose& local, HandPose& handPose, float offset)
{
    int32_t bones[kHandBoneCount], nodes[kHandBoneCount];
    float4 values[kHandBoneCount];
    uint32_t count = 0;
    for (int32_t k = 0; k < int32_t(kHandBoneCount); ++k)
    {
        if (hand.m_HandBoneIndex[k] < 0)
            continue;
        // The hand's own bone number is kept beside the node, as the position in the packed list
        // no longer tells finger and phalange.
        bones[count] = k;
        nodes[count++] = hand.m_HandBoneIndex[k];
    }
    SkeletonGetDoFs(skeleton, local, nodes, count, values);
    for (uint32_t i = 0; i < count; ++i)
    {
        // Bone 7 gives finger 2, so muscles starts at entry 8; its phalange 1 then writes
        // muscles[2], which is entry 10.
        float* muscles = &handPose.m_DoFArray[kFingerMusclesPerFinger * (bones[i] / kPhalangeCount)];
        int32_t phalange = bones[i] % kPhalangeCount;
        const float4& v = values[i];
        if (phalange == 0)
        {
            muscles[0] = v.z + offset;
            muscles[1] = v.y + offset;
        }
        else
            muscles[phalange + 1] = v.z + offset;
    }
}

// Sums the lengths stored in the frames, not distances in a pose. A missing bone or frame adds
// nothing, so a finger without either comes out as 0.
void Hand::ComputeFingerLengths(const Hand& hand, const Skeleton& skeleton, float (&lengths)[5])
{
    for (int32_t finger = 0; finger < kFingerCount; ++finger)
    {
        lengths[finger] = 0.0f;
        for (int32_t phalange = 0; phalange < kPhalangeCount; ++phalange)
        {
            int32_t node = hand.m_HandBoneIndex[kPhalangeCount * finger + phalange];
            // Through the node's frame index, as everywhere else: frames need not be numbered
            // like the nodes.
            const Axes* axes = node >= 0 ? FingerAxes(skeleton, node) : nullptr;
            if (axes != nullptr)
                lengths[finger] += axes->m_Length;
        }
    }
}
