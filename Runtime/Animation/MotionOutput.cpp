/*
 * Mixes root-motion results by weight, either as a running weighted sum or by stepwise blending.
 * SelectGroups turns the two flags and the mask into one set of groups, so all calls of one mix
 * must get the same flags and mask. A sum starts with ZeroMotionOutput, takes one
 * AccumulateMotionOutput per input and ends with NormalizeMotionOutput, which needs the total of
 * the weights. BlendMotionOutput needs no such bracket, since it normalizes the rotations itself.
 */
#include "Runtime/Animation/MotionOutput.h"
#include <algorithm>
#include "Runtime/Animation/HumanPose.h"

namespace
{
struct Groups
{
    bool motion = false;
    bool leftFoot = false;
    bool rightFoot = false;
    bool xzWeight = false;

    bool Any() const { return motion || leftFoot || rightFoot || xzWeight; }
};

Groups SelectGroups(bool motion, bool goals, const HumanPoseMask& mask)
{
    Groups g;
    // Goals can pull in the motion group through the root bit, but motion alone does not select
    // the feet.
    g.motion = motion || (goals && mask.Test(HumanPoseMask::kRootBit));
    g.leftFoot = goals && mask.Test(HumanPoseMask::kFirstGoalBit);
    g.rightFoot = goals && mask.Test(HumanPoseMask::kFirstGoalBit + 1);
    g.xzWeight = goals;
    return g;
}

// The transforms of each group, in field order.
template<class Output, class Visit>
void ForEachXform(Output& a, Output& b, const Groups& g, Visit visit)
{
    if (g.motion)
        for (auto member : {&MotionOutput::RootX, &MotionOutput::MotionX, &MotionOutput::MotionStartX, &MotionOutput::MotionStopX, &MotionOutput::TargetX})
            visit(a.*member, b.*member);
    if (g.leftFoot)
        for (auto member : {&MotionOutput::LeftFootX, &MotionOutput::LeftFootDeltaX})
            visit(a.*member, b.*member);
    if (g.rightFoot)
        for (auto member : {&MotionOutput::RightFootX, &MotionOutput::RightFootDeltaX})
            visit(a.*member, b.*member);
}

// Foot speeds are not weighted: mixing speeds 2 and 3 gives 3, so an input with a small weight
// counts in full.
void MaxFootSpeeds(MotionOutput& d, const MotionOutput& s, const Groups& g)
{
    if (g.leftFoot)
    {
        d.LeftFootSpeedT = std::max(d.LeftFootSpeedT, s.LeftFootSpeedT);
        d.LeftFootSpeedQ = std::max(d.LeftFootSpeedQ, s.LeftFootSpeedQ);
    }
    if (g.rightFoot)
    {
        d.RightFootSpeedT = std::max(d.RightFootSpeedT, s.RightFootSpeedT);
        d.RightFootSpeedQ = std::max(d.RightFootSpeedQ, s.RightFootSpeedQ);
    }
}

// x, y, z += w source; lane w keeps the destination's.
void AddScaledXYZ(float4& d, const float4& s, float w)
{
    d.x += w * s.x;
    d.y += w * s.y;
    d.z += w * s.z;
}

void AddScaledXYZ(float3& d, const float3& s, float w)
{
    d.x += w * s.x;
    d.y += w * s.y;
    d.z += w * s.z;
}

template<class V>
void Lerp4(V& d, const V& s, float w)
{
    // All four lanes move, lane w included, unlike in AddScaledXYZ.
    d = V(_mm_add_ps(d.Load(), _mm_mul_ps(_mm_sub_ps(s.Load(), d.Load()), math::Splat(w))));
}

void Lerp1(float& d, float s, float w) { d = d + (s - d) * w; }
}

void ClearMotionOutput(MotionOutput& output)
{
    output = MotionOutput();
}

void ResetMotionOutput(MotionOutput& output)
{
    MotionOutput reset;
    reset.RootX = output.RootX;
    reset.MotionX = output.MotionX;
    reset.GravityWeight = output.GravityWeight;
    reset.MotionXZWeight = output.MotionXZWeight;
    output = reset;
}

void ZeroMotionOutput(MotionOutput& output)
{
    const float deltaTime = output.DeltaTime;
    output = MotionOutput();
    output.DeltaTime = deltaTime;
    const Groups all{true, true, true, true};
    // The default rotation is the identity, which would enter the sum as an extra input of weight
    // 1, so rotations are cleared to zero.
    ForEachXform(output, output, all, [](xform& x, xform&) { x.q = float4(0.0f, 0.0f, 0.0f, 0.0f); });
}

void CopyMotionOutput(MotionOutput& d, const MotionOutput& s, bool motion, bool goals, const HumanPoseMask& mask)
{
    const Groups g = SelectGroups(motion, goals, mask);
    if (g.motion)
    {
        d.Velocity = s.Velocity;
        d.AngularVelocity = s.AngularVelocity;
        d.GravityWeight = s.GravityWeight;
    }
    // The cast only satisfies the shared template: the visitor takes the source as const and does
    // not write it.
    ForEachXform(d, const_cast<MotionOutput&>(s), g, [](xform& to, const xform& from) { to = from; });
    if (g.leftFoot)
    {
        d.LeftFootSpeedT = s.LeftFootSpeedT;
        d.LeftFootSpeedQ = s.LeftFootSpeedQ;
    }
    if (g.rightFoot)
    {
        d.RightFootSpeedT = s.RightFootSpeedT;
        d.RightFootSpeedQ = s.RightFootSpeedQ;
    }
    if (g.xzWeight)
        d.MotionXZWeight = s.MotionXZWeight;
}

void AccumulateMotionOutput(MotionOutput& d, const MotionOutput& s, bool motion, bool goals, const HumanPoseMask& mask, float w)
{
    const Groups g = SelectGroups(motion, goals, mask);
    if (g.motion)
    {
        AddScaledXYZ(d.Velocity, s.Velocity, w);
        AddScaledXYZ(d.AngularVelocity, s.AngularVelocity, w);
        d.GravityWeight += w * s.GravityWeight;
    }
    ForEachXform(d, const_cast<MotionOutput&>(s), g, [w](xform& to, const xform& from) {
        AddScaledXYZ(to.t, from.t, w);
        // A zero accumulator has a dot product of 0, so the first input is taken as it is.
        __m128 q = math::Hemisphere4(to.q.Load(), from.q.Load());
        to.q.Store(_mm_add_ps(to.q.Load(), _mm_mul_ps(q, math::Splat(w))));
    });
    MaxFootSpeeds(d, s, g);
    if (g.xzWeight)
        d.MotionXZWeight += w * s.MotionXZWeight;
}

void NormalizeMotionOutput(MotionOutput& d, bool motion, bool goals, const HumanPoseMask& mask, float weightSum)
{
    const Groups g = SelectGroups(motion, goals, mask);
    if (!g.Any())
        return;
    // Gravity 0.3 gathered from weights summing to 0.6 averages to 0.5. Velocities and
    // translations are not divided, so missing weight leaves them smaller.
    if (g.motion && weightSum > 0.0f)
        d.GravityWeight /= weightSum;
    // Weights summing to 0.75 leave 0.25 for the identity rotation; a zeroed output with a sum of
    // 0 becomes the identity, and a sum of 1 or more adds nothing.
    const float fill = std::clamp(1.0f - weightSum, 0.0f, 1.0f);
    ForEachXform(d, d, g, [fill](xform& x, xform&) {
        x.q = math::Normalize(float4(x.q.x, x.q.y, x.q.z, x.q.w + fill));
    });
    if (g.xzWeight && weightSum > 0.0f)
        d.MotionXZWeight /= weightSum;
}

void BlendMotionOutput(MotionOutput& d, const MotionOutput& s, bool motion, bool goals, const HumanPoseMask& mask, float w)
{
    // Written as a negation so that NaN copies too. The copy replaces the foot speeds, where the
    // path below keeps the larger ones.
    if (!(w < 1.0f))
    {
        CopyMotionOutput(d, s, motion, goals, mask);
        return;
    }
    const Groups g = SelectGroups(motion, goals, mask);
    if (g.motion)
    {
        Lerp4(d.Velocity, s.Velocity, w);
        Lerp4(d.AngularVelocity, s.AngularVelocity, w);
        Lerp1(d.GravityWeight, s.GravityWeight, w);
    }
    ForEachXform(d, const_cast<MotionOutput&>(s), g, [w](xform& to, const xform& from) {
        Lerp4(to.t, from.t, w);
        Lerp4(to.s, from.s, w);
        // q and -q are the same rotation, so the source is first brought into the destination's
        // hemisphere to take the short way. The straight step shortens the quaternion, hence the
        // normalization after it.
        __m128 q = math::Hemisphere4(to.q.Load(), from.q.Load());
        __m128 moved = _mm_add_ps(to.q.Load(), _mm_mul_ps(_mm_sub_ps(q, to.q.Load()), math::Splat(w)));
        to.q.Store(math::Normalize4(moved));
    });
    MaxFootSpeeds(d, s, g);
    if (g.xzWeight)
        Lerp1(d.MotionXZWeight, s.MotionXZWeight, w);
}
