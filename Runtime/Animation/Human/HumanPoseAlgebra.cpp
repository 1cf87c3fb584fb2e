// Copy, masked copy, composition, difference, weighting and mirroring of human poses.
#include "Runtime/Animation/HumanPose.h"
#include "Runtime/Animation/Human/HumanPoseParts.h"

namespace
{
using namespace humanpose;


// Whole-pose arithmetic: the root and goals are transforms and go through quaternion maths, while
// muscles, fingers and translation freedoms are plain numbers handled element by element. Sub
// expresses a in the frame of b, Weight scales such a difference, and Add composes it back on, so
// Add(b, Sub(a, b)) restores the positions and rotations of a when b has unit rotations and unit
// scale. These three finish each value before storing it, so the destination may be one of the
// inputs. Mirror works in place on a single pose.
void SetIdentity(xform& x)
{
    x.t.Store(_mm_setzero_ps());
    x.q.Store(IdentityRotation4());
    x.s.Store(UnitScale4());
}

// Leaves the root and goals alone; Copy handles those separately so that a caller can keep the
// destination's.
void CopyValues(HumanPose& destination, const HumanPose& source)
{
    for (uint32_t i = 0; i < kHumanMuscleCount; ++i)
        destination.m_DoFArray[i] = source.m_DoFArray[i];
    // Only the finger values move: the destination hands keep their own m_Override, m_CloseOpen
    // and m_InOut.
    HandPose::CopyDoF(source.m_LeftHandPose, destination.m_LeftHandPose);
    HandPose::CopyDoF(source.m_RightHandPose, destination.m_RightHandPose);
    for (uint32_t i = 0; i < kHumanTranslationDoFCount; ++i)
        destination.m_TDoFArray[i] = source.m_TDoFArray[i];
}

// Every value of d = op(a, b), element by element.
template<class Op>
void CombineValues(HumanPose& d, const HumanPose& a, const HumanPose& b, Op op)
{
    for (uint32_t i = 0; i < kHumanMuscleCount; ++i)
        d.m_DoFArray[i] = op(a.m_DoFArray[i], b.m_DoFArray[i]);
    for (uint32_t i = 0; i < kHandDoFCount; ++i)
    {
        d.m_LeftHandPose.m_DoFArray[i] = op(a.m_LeftHandPose.m_DoFArray[i], b.m_LeftHandPose.m_DoFArray[i]);
        d.m_RightHandPose.m_DoFArray[i] = op(a.m_RightHandPose.m_DoFArray[i], b.m_RightHandPose.m_DoFArray[i]);
    }
}

// x negated and w set to 0.
__m128 MirrorX4(__m128 v)
{
    // _mm_set_ps lists lanes from w down to x, so the -1 lands on x.
    return _mm_mul_ps(v, _mm_set_ps(0.0f, 1.0f, 1.0f, -1.0f));
}

// (q.x, -q.y, -q.z, q.w): the rotation seen in the mirror.
__m128 MirrorRotation4(__m128 q)
{
    // Flipping the sign bits negates y and z. The mirror plane is x = 0: turns about x keep their
    // sense, turns about y and z reverse.
    return _mm_xor_ps(q, _mm_castsi128_ps(_mm_set_epi32(0, int(0x80000000), int(0x80000000), 0)));
}

// Builds a goal from the mirrored goal of the opposite limb. When two goals trade places, partner
// must be a copy taken beforehand, since goal is overwritten here.
void MirrorGoal(xform& goal, const xform& partner, __m128 turn)
{
    goal.t.Store(MirrorX4(partner.t.Load()));
    // Multiplying on the right applies the turn in the goal's own axes. A second mirroring cancels
    // it, because the mirrored half turn is the inverse of the turn.
    goal.q.Store(math::QuatMul4(NormalizeRotation4(MirrorRotation4(partner.q.Load())), turn));
    goal.s = partner.s;
}

template<class T>
void SwapValues(T* a, T* b, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        T keep = a[i];
        a[i] = b[i];
        b[i] = keep;
    }
}
}

void HandPose::CopyDoF(const HandPose& source, HandPose& destination)
{
    for (uint32_t i = 0; i < kHandDoFCount; ++i)
        destination.m_DoFArray[i] = source.m_DoFArray[i];
}

void HandPose::ApplyOverride(const HandPose& source, HandPose& destination)
{
    // At m_Override 0 the stored finger values count in full; at 1 they drop out and the pull
    // alone remains.
    float keep = 1.0f - source.m_Override;
    for (uint32_t m = 0; m < kHandDoFCount; ++m)
    {
        // Values 1, 5, 9 and so on follow m_InOut, the others m_CloseOpen. With m_Override 0.25,
        // m_CloseOpen 0.1 and a stored 0.8 the result is 0.75 * 0.8 + 0.1 = 0.7.
        float pull = m % 4 == 1 ? source.m_InOut : source.m_CloseOpen;
        destination.m_DoFArray[m] = keep * source.m_DoFArray[m] + pull;
    }
}

// HumanPoseToSkeletonPose passes skipTransforms to take the muscles of a second pose without
// losing the root it has already placed.
void HumanPose::Copy(HumanPose& destination, const HumanPose& source, bool skipTransforms)
{
    if (!skipTransforms)
        for (uint32_t i = 0; i < kRootAndGoals; ++i)
            TransformAt(destination, i) = TransformAt(source, i);
    CopyValues(destination, source);
}

// Parts outside the mask are written too, as zeros or identity transforms, so their earlier values
// in the destination do not survive.
void HumanPose::CopyMasked(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask)
{
    if (mask == HumanPoseMask::Full())
    {
        Copy(destination, source, false);
        return;
    }
    for (uint32_t i = 0; i < kHumanMuscleCount; ++i)
        destination.m_DoFArray[i] = mask.Test(HumanPoseMask::kFirstMuscleBit + i) ? source.m_DoFArray[i] : 0.0f;
    // One bit stands for all finger values of a hand, so it is tested once, ahead of the loop.
    bool left = mask.Test(HumanPoseMask::kLeftFingersBit);
    bool right = mask.Test(HumanPoseMask::kRightFingersBit);
    for (uint32_t i = 0; i < kHandDoFCount; ++i)
    {
        destination.m_LeftHandPose.m_DoFArray[i] = left ? source.m_LeftHandPose.m_DoFArray[i] : 0.0f;
        destination.m_RightHandPose.m_DoFArray[i] = right ? source.m_RightHandPose.m_DoFArray[i] : 0.0f;
    }
    for (uint32_t g = 0; g < kHumanGoalCount; ++g)
    {
        if (mask.Test(HumanPoseMask::kFirstGoalBit + g))
            destination.m_GoalArray[g].m_X = source.m_GoalArray[g].m_X;
        else
            SetIdentity(destination.m_GoalArray[g].m_X);
    }
    if (mask.Test(HumanPoseMask::kRootBit))
        destination.m_RootX = source.m_RootX;
    else
        SetIdentity(destination.m_RootX);
    for (uint32_t j = 0; j < kHumanTranslationDoFCount; ++j)
    {
        if (mask.Test(HumanPoseMask::kFirstTranslationDoFBit + j))
            destination.m_TDoFArray[j] = source.m_TDoFArray[j];
        else
            destination.m_TDoFArray[j].Store(_mm_setzero_ps());
    }
}

// For transforms the order matters: b is taken as lying in the frame of a.
void HumanPose::Add(HumanPose& destination, const HumanPose& a, const HumanPose& b)
{
    for (uint32_t i = 0; i < kRootAndGoals; ++i)
    {
        // Composing into a local keeps an input intact while it is being read, even when the
        // destination is that input.
        xform composed;
        math::ComposeXform(TransformAt(a, i), TransformAt(b, i), composed);
        TransformAt(destination, i) = composed;
    }
    CombineValues(destination, a, b, [](float x, float y) { return x + y; });
    for (uint32_t j = 0; j < kHumanTranslationDoFCount; ++j)
        destination.m_TDoFArray[j].Store(_mm_add_ps(a.m_TDoFArray[j].Load(), b.m_TDoFArray[j].Load()));
}

void HumanPose::Sub(HumanPose& destination, const HumanPose& a, const HumanPose& b)
{
    for (uint32_t i = 0; i < kRootAndGoals; ++i)
    {
        const xform& ax = TransformAt(a, i);
        const xform& bx = TransformAt(b, i);
        // The conjugate is the inverse only for a unit rotation, so b must hold normalised ones.
        // With b at (1, 0, 0) turned 90 degrees about z and a at (1, 2, 0), the offset (0, 2, 0)
        // becomes (2, 0, 0) in b's frame.
        __m128 c = math::QuatConjugate4(bx.q.Load());
        __m128 t = math::QuatRotate4(c, _mm_sub_ps(ax.t.Load(), bx.t.Load()));
        __m128 q = math::QuatMul4(c, ax.q.Load());
        xform& d = TransformAt(destination, i);
        d.t.Store(t);
        d.q.Store(q);
        d.s.Store(UnitScale4());
    }
    CombineValues(destination, a, b, [](float x, float y) { return x - y; });
    for (uint32_t j = 0; j < kHumanTranslationDoFCount; ++j)
        destination.m_TDoFArray[j].Store(_mm_sub_ps(a.m_TDoFArray[j].Load(), b.m_TDoFArray[j].Load()));
}

void HumanPose::Weight(HumanPose& destination, const HumanPose& source, float w)
{
    __m128 weight = _mm_set1_ps(w);
    // Scaling x, y and z but not w scales the tangent of the half angle, not the angle itself. A
    // 90 degree turn at weight 0.5 has tangent 1 * 0.5, which gives about 53 degrees rather than
    // 45.
    __m128 rotationWeight = _mm_set_ps(1.0f, w, w, w);
    for (uint32_t i = 0; i < kRootAndGoals; ++i)
    {
        const xform& s = TransformAt(source, i);
        __m128 t = _mm_mul_ps(s.t.Load(), weight);
        // A half turn has w = 0, so weight 0 leaves every lane zero; NormalizeRotation4 then
        // returns the identity.
        __m128 q = NormalizeRotation4(_mm_mul_ps(s.q.Load(), rotationWeight));
        xform& d = TransformAt(destination, i);
        d.t.Store(t);
        d.q.Store(q);
        d.s.Store(UnitScale4());
    }
    // CombineValues needs two inputs, so the source is passed twice and the second value ignored.
    CombineValues(destination, source, source, [w](float x, float) { return x * w; });
    for (uint32_t j = 0; j < kHumanTranslationDoFCount; ++j)
        destination.m_TDoFArray[j].Store(_mm_mul_ps(source.m_TDoFArray[j].Load(), weight));
}

void HumanPose::Mirror(HumanPose& pose)
{
    // These indices all lie below 21, outside the ranges swapped next, so negating and swapping do
    // not affect each other.
    static const uint32_t kNegated[] = {1, 2, 4, 5, 7, 8, 10, 11, 13, 14, 16, 18, 20};
    for (uint32_t muscle : kNegated)
        pose.m_DoFArray[muscle] = -pose.m_DoFArray[muscle];
    // Left leg 21-28 with right leg 29-36, left arm 37-45 with right arm 46-54.
    SwapValues(&pose.m_DoFArray[21], &pose.m_DoFArray[29], 8);
    SwapValues(&pose.m_DoFArray[37], &pose.m_DoFArray[46], 9);
    SwapValues(pose.m_LeftHandPose.m_DoFArray, pose.m_RightHandPose.m_DoFArray, kHandDoFCount);

    // Goals pair up left foot with right foot and left hand with right hand; the feet turn half
    // about y and the hands half about z so that each stays pointing the way its limb points.
    const __m128 footTurn = _mm_set_ps(0.0f, 0.0f, 1.0f, 0.0f);
    const __m128 handTurn = _mm_set_ps(0.0f, 1.0f, 0.0f, 0.0f);
    for (uint32_t g = 0; g < kHumanGoalCount; g += 2)
    {
        __m128 turn = g == 0 ? footTurn : handTurn;
        // Both goals are copied first, because the first MirrorGoal overwrites the one the second
        // still needs.
        xform left = pose.m_GoalArray[g].m_X;
        xform right = pose.m_GoalArray[g + 1].m_X;
        MirrorGoal(pose.m_GoalArray[g].m_X, right, turn);
        MirrorGoal(pose.m_GoalArray[g + 1].m_X, left, turn);
    }

    // The root has no partner: it is mirrored onto itself and keeps its scale.
    pose.m_RootX.t.Store(MirrorX4(pose.m_RootX.t.Load()));
    pose.m_RootX.q.Store(MirrorRotation4(pose.m_RootX.q.Load()));

    // The first four translation freedoms are unpaired and mirrored in place.
    for (uint32_t j = 0; j < 4; ++j)
        pose.m_TDoFArray[j].Store(MirrorX4(pose.m_TDoFArray[j].Load()));
    // From index 4 on, neighbours are pairs: 4 with 5, 6 with 7. The total must stay even, or j +
    // 1 would run past the array.
    for (uint32_t j = 4; j < kHumanTranslationDoFCount; j += 2)
    {
        __m128 left = pose.m_TDoFArray[j].Load();
        pose.m_TDoFArray[j].Store(MirrorX4(pose.m_TDoFArray[j + 1].Load()));
        pose.m_TDoFArray[j + 1].Store(MirrorX4(left));
    }
}
