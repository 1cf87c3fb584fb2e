#pragma once
// The pose of a humanoid: root and goal transforms, look-at, both hands, the 55 muscle values and
// the 8 translation freedoms; and the mask selecting parts of it.
#include <cstdint>
#include "Runtime/Animation/AnimationMath.h"

const uint32_t kHumanGoalCount = 4;
const uint32_t kHandDoFCount = 20;
const uint32_t kHumanMuscleCount = 55;
const uint32_t kHumanTranslationDoFCount = 8;

struct HumanGoal
{
    xform m_X;
    float m_WeightT = 0.0f;
    float m_WeightR = 0.0f;
    float3 m_HintT;
    float m_HintWeightT = 0.0f;

    static constexpr uint64_t kMinStoredSize = 64;
    DECLARE_SERIALIZE_NO_PPTR(HumanGoal)
};

struct HandPose
{
    xform m_GrabX;
    float m_DoFArray[kHandDoFCount] = {};
    float m_Override = 0.0f;
    float m_CloseOpen = 0.0f;
    float m_InOut = 0.0f;
    float m_Grab = 0.0f;

    // Grab transform identity, every value zero.
    void Clear();
    static void CopyDoF(const HandPose& source, HandPose& destination);
    // The finger values with the override pulled in: Stretched muscles towards m_CloseOpen,
    // Spread muscles towards m_InOut.
    static void ApplyOverride(const HandPose& source, HandPose& destination);

    static constexpr uint64_t kMinStoredSize = 140;
    DECLARE_SERIALIZE_NO_PPTR(HandPose)
};

struct HumanPoseMask;
struct Human;

struct alignas(16) HumanPose
{
    xform m_RootX;
    float3 m_LookAtPosition;
    float4 m_LookAtWeight;
    HumanGoal m_GoalArray[kHumanGoalCount];
    HandPose m_LeftHandPose;
    HandPose m_RightHandPose;
    float m_DoFArray[kHumanMuscleCount] = {};
    // Four-lane slots; x, y and z are stored.
    float3 m_TDoFArray[kHumanTranslationDoFCount];

    // Everything neutral: root and goals identity, weights, hints and look-at zero, both hands
    // cleared, every muscle and translation value zero.
    void Clear();
    // Root and goals identity, muscle, finger and translation values zero; look-at, goal weights
    // and hints and the hands' grab data stay.
    void Reset();

    // Value algebra (destination may be one of the sources). Transforms are the root and the four
    // goal transforms; values are the muscles, both hands' finger values and the translations.
    // Look-at, goal weights and hints and the hands' grab data are never touched.
    static void Copy(HumanPose& destination, const HumanPose& source, bool skipTransforms);
    // The selected parts copied, the others neutral.
    static void CopyMasked(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask);
    // a composed with b.
    static void Add(HumanPose& destination, const HumanPose& a, const HumanPose& b);
    // a relative to b.
    static void Sub(HumanPose& destination, const HumanPose& a, const HumanPose& b);
    // Translations and values scaled by w, rotations scaled towards the identity.
    static void Weight(HumanPose& destination, const HumanPose& source, float w);
    // Left and right exchanged across the body's x = 0 plane.
    static void Mirror(HumanPose& pose);

    // Weighted mixing: clear an accumulator, add each input with its weight, then finish with the
    // sum of the weights (the missing weight goes to the identity rotation).
    static void ClearForBlend(HumanPose& accumulator);
    static void AccumulateWeighted(HumanPose& accumulator, const HumanPose& pose, float weight);
    static void FinishBlend(HumanPose& accumulator, float weightSum);
    // Layering: parts outside the mask neutralised; a layer laid over or added on the masked parts.
    // A weight not above 0 (NaN included) leaves the destination.
    static void ResetMasked(HumanPose& pose, const HumanPoseMask& mask);
    static void BlendOverride(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask, float weight);
    static void BlendAdditive(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask, float weight);

    // Muscles of absent optional bones folded into their neighbours.
    static void AdjustMusclesForMissingBones(const Human& human, HumanPose& pose);
    // How close the muscles are to zero, weighted by the mass each muscle moves: 1 when every
    // muscle is 0, 0 when every muscle is at least `range` away.
    static float ComputeNeutralWeight(const HumanPose& pose, float range);

    static constexpr uint64_t kMinStoredSize = 932;
    DECLARE_SERIALIZE_NO_PPTR(HumanPose)
};

// 70 bits in three words: bit 0 the root, bits 1 to 55 the muscles, 56 to 59 the goals, 60 and 61
// the left and right fingers, 62 to 69 the translation freedoms.
struct HumanPoseMask
{
    uint32_t m_Words[3] = {0, 0, 0};

    static const uint32_t kBitCount = 70;
    static const uint32_t kRootBit = 0;
    static const uint32_t kFirstMuscleBit = 1;
    static const uint32_t kFirstGoalBit = 56;
    static const uint32_t kLeftFingersBit = 60;
    static const uint32_t kRightFingersBit = 61;
    static const uint32_t kFirstTranslationDoFBit = 62;

    bool Test(uint32_t bit) const { return bit < kBitCount && (m_Words[bit / 32] >> (bit % 32) & 1u) != 0; }
    void Set(uint32_t bit, bool value)
    {
        if (bit >= kBitCount)
            return;
        uint32_t flag = 1u << (bit % 32);
        m_Words[bit / 32] = value ? (m_Words[bit / 32] | flag) : (m_Words[bit / 32] & ~flag);
    }
    static HumanPoseMask Full()
    {
        HumanPoseMask mask;
        mask.m_Words[0] = mask.m_Words[1] = 0xFFFFFFFFu;
        mask.m_Words[2] = 63;
        return mask;
    }
    bool operator==(const HumanPoseMask& o) const { return m_Words[0] == o.m_Words[0] && m_Words[1] == o.m_Words[1] && m_Words[2] == o.m_Words[2]; }
    // Stored as "word0", "word1", "word2" (transfer with the controller records).
    DECLARE_SERIALIZE_NO_PPTR(HumanPoseMask)
};
