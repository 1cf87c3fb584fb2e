/*
 * Works out how a clip moves its object between two playback times: the motion frame, its
 * velocities, the root within that frame and, for a humanoid, the feet. ComputeClipMotion drives
 * it all. It turns both times into cycle fractions and loop counts, reads transforms through the
 * index array, and takes the motion from its own curves or derives it from the root. Loop
 * correction, the delta between the two times, loop accumulation and mirroring then follow in that
 * order, each relying on the frames as the step before left them. The other functions are pure
 * helpers that keep no state.
 */
#include "Runtime/Animation/ClipMotion.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/Internal/XformKernels.h"

namespace
{
const float4 kIdentityQ(0.0f, 0.0f, 0.0f, 1.0f);

xform Compose(const xform& a, const xform& b)
{
    xform r;
    math::ComposeXform(a, b, r);
    return r;
}

// inverse(a) * b.
xform Relative(const xform& a, const xform& b)
{
    xform r;
    math::RelativeXform(a, b, r);
    return r;
}

// a * inverse(b).
xform ComposeInverse(const xform& a, const xform& b)
{
    // inverse(b) times the identity is the inverse itself.
    xform inverse;
    math::RelativeXform(b, xform(), inverse);
    return Compose(a, inverse);
}

// The product turns by b first and then by a.
float4 Mul(const float4& a, const float4& b) { return float4(math::QuatMul4(a.Load(), b.Load())); }
// The conjugate is the inverse only for a unit quaternion, so callers pass normalised rotations.
float4 Conj(const float4& q) { return float4(math::QuatConjugate4(q.Load())); }
float3 Rotate(const float4& q, const float3& v) { return float3(math::QuatRotate4(q.Load(), v.Load())); }
float3 Sub(const float3& a, const float3& b) { return float3(_mm_sub_ps(a.Load(), b.Load())); }
float3 Add(const float3& a, const float3& b) { return float3(_mm_add_ps(a.Load(), b.Load())); }

// The kernels work on four lanes; the scalar is spread over them and the first lane is read back.
float SinScalar(float a) { return _mm_cvtss_f32(math::Sin4(math::Splat(a))); }
float CosScalar(float a) { return _mm_cvtss_f32(math::Cos4(math::Splat(a))); }

// Loop counts are whole floats from playback times; a NaN or one beyond int32 must not reach
// the integer conversion.
int32_t LoopsToInt(float loops)
{
    // Only a NaN differs from itself.
    if (!(loops == loops))
        return 0;
    // The bound is the largest float below 2^31, where neighbouring floats are 128 apart. The next
    // one up, 2147483648, no longer fits an int32.
    return int32_t(std::clamp(loops, -2147483520.0f, 2147483520.0f));
}

// root transform delta x, y, z over w (w kept near 0 rather than dividing by it).
float4 OverW(const float4& e)
{
    // Any w within 1e-6 of zero becomes +1e-6, whatever its sign. Otherwise (0, 0.6, 0, 0.8)
    // becomes (0, 0.75, 0, 1).
    float w = std::fabs(e.w) < 1e-6f ? 1e-6f : e.w;
    return float4(e.x / w, e.y / w, e.z / w, e.w / w);
}

float3 MirrorT(const float3& t) { return float3(-t.x, t.y, t.z); }
// Reflecting across x = 0 reverses turns about y and z but leaves a turn about x as it was.
float4 MirrorQ(const float4& q) { return float4(q.x, -q.y, -q.z, q.w); }

void MirrorXform(xform& x)
{
    x.t = MirrorT(x.t);
    x.q = MirrorQ(x.q);
}

// The feet exchange sides across the body's x = 0 plane.
void MirrorFeet(xform& left, xform& right)
{
    // A half turn about y, applied in the foot's own frame after the reflection. Both new feet are
    // built before either is stored, because each needs the other's old value.
    const float4 flip(0.0f, 1.0f, 0.0f, 0.0f);
    xform newLeft(MirrorT(right.t), math::Normalize(Mul(MirrorQ(right.q), flip)), right.s);
    xform newRight(MirrorT(left.t), math::Normalize(Mul(MirrorQ(left.q), flip)), left.s);
    left = newLeft;
    right = newRight;
}

// (P.t k, P.q scaled towards the identity by k).
xform Partial(const xform& p, float k)
{
    return xform(float3(p.t.x * k, p.t.y * k, p.t.z * k), math::QuatWeight(p.q, k), float3(1.0f, 1.0f, 1.0f));
}

// For a turn about one axis, q.x / w is the tangent of half the angle, so 90 degrees gives 2 *
// atan(1) = 1.571 radians. The angles of the three axes are combined like a vector's length.
// deltaTime must not be 0.
float FootSpeedQ(const float4& q, float deltaTime)
{
    float w = std::fabs(q.w) < 1e-6f ? 1e-6f : q.w;
    float x = 2.0f * std::atan(q.x / w), y = 2.0f * std::atan(q.y / w), z = 2.0f * std::atan(q.z / w);
    return std::sqrt(x * x + y * y + z * z) / deltaTime;
}

// Each foot is given in the motion frame of its own time. deltaX carries the current one into the
// previous frame, so a foot that stays planted while the body moves gives an identity delta and no
// speed.
void FootDelta(const xform& previous, const xform& current, const xform& deltaX, float deltaTime, xform& delta, float& speedT, float& speedQ)
{
    delta = Relative(previous, Compose(deltaX, current));
    speedT = math::Length3(delta.t.Load()) / deltaTime;
    speedQ = FootSpeedQ(delta.q, deltaTime);
}

// One mapped slot is enough: a clip that animates only the x translation still counts.
bool AnySlotMapped(const ClipMuscleConstant& constant, int32_t first, int32_t count)
{
    for (int32_t i = first; i < first + count; ++i)
        if (constant.m_IndexArray[i] != -1)
            return true;
    return false;
}

template<class Read>
xform ReadXform(const ClipMuscleConstant& constant, int32_t first, Read read)
{
    // Order: translation x, y, z, then rotation x, y, z, w. Only w, at k = 6, defaults to 1, so an
    // unmapped group reads as the identity.
    float v[7];
    for (int32_t k = 0; k < 7; ++k)
    {
        int32_t slot = constant.m_IndexArray[first + k];
        v[k] = slot == -1 ? (k == 6 ? 1.0f : 0.0f) : read(slot);
    }
    return xform(float3(v[0], v[1], v[2]), math::Normalize(float4(v[3], v[4], v[5], v[6])), float3(1.0f, 1.0f, 1.0f));
}
}

ClipMuscleInput* CreateClipMuscleInput(AnimationAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(ClipMuscleInput), 4);
    return memory != nullptr ? new (memory) ClipMuscleInput() : nullptr;
}

void DestroyClipMuscleInput(ClipMuscleInput* input, AnimationAllocator& allocator)
{
    AnimationDelete(allocator, input);
}

xform GetXformFromValues(const ClipMuscleConstant& constant, const float* values, int32_t first)
{
    return ReadXform(constant, first, [values](int32_t slot) { return values[slot]; });
}

// Needs the value deltas as soon as one of the seven slots is mapped; with none mapped the array
// is not read. The same holds for the stop values.
xform GetXformFromStartValues(const ClipMuscleConstant& constant, int32_t first)
{
    const ValueDelta* deltas = constant.m_ValueArrayDelta.Get();
    return ReadXform(constant, first, [deltas](int32_t slot) { return deltas[slot].m_Start; });
}

xform GetXformFromStopValues(const ClipMuscleConstant& constant, int32_t first)
{
    const ValueDelta* deltas = constant.m_ValueArrayDelta.Get();
    return ReadXform(constant, first, [deltas](int32_t slot) { return deltas[slot].m_Stop; });
}

// `time` counts cycles, not seconds; the result is in clip time. Without looping the cycle offset
// is ignored, the loop count is 0 and the time is held within the clip.
float ComputeClipTime(bool loop, float& normalizedTime, float& loopCount, bool negative, float time,
    float startTime, float stopTime, float cycleOffset, float speed)
{
    float whole;
    // modf cuts towards zero and gives both parts the sign of the sum, so -0.25 yields a fraction
    // of -0.25 and no whole loops.
    float fraction = std::modf(time + cycleOffset, &whole);
    loopCount = loop ? whole : 0.0f;
    // std::clamp keeps a NaN time NaN.
    float t = loop ? fraction : std::clamp(time, 0.0f, 1.0f);
    // Brings a negative fraction back into the cycle: with no offset, -0.25 becomes 0.75.
    if (loop && negative)
        t += 1.0f;
    // Negative speed reads the clip from its end: 0.25 becomes 0.75, which for a clip from 1 to 3
    // is time 2.5. signbit also counts -0.0 as negative.
    if (std::signbit(speed))
        t = 1.0f - t;
    normalizedTime = t;
    return startTime + (stopTime - startTime) * t;
}

// dT is added without being turned by dQ, so position and heading shift independently. The keep
// flags come last and overwrite the shifted parts, which is why `reference` must already carry the
// same offset.
void ApplyMotionOffset(xform& x, const float3& dT, const float4& dQ, const xform& reference, bool keepRotation, bool keepHeight, bool keepHorizontal)
{
    x.t = Add(x.t, dT);
    x.q = math::Normalize(Mul(dQ, x.q));
    if (keepRotation)
        x.q = reference.q;
    if (keepHeight)
        x.t.y = reference.t.y;
    if (keepHorizontal)
    {
        x.t.x = reference.t.x;
        x.t.z = reference.t.z;
    }
}

namespace
{
// a then b, rotations and translations only (scale 1).
xform ComposeCycles(const xform& a, const xform& b)
{
    return xform(Add(a.t, Rotate(a.q, b.t)), Mul(a.q, b.q), float3(1.0f, 1.0f, 1.0f));
}

// x composed with itself n times by repeated squaring: the cycle offset and the times come from
// data and the player, and a loop count in the millions must not cost time in proportion to it.
xform PowerOf(const xform& x, uint32_t n)
{
    // Each set bit of n multiplies in the matching power: 5 is binary 101, so the result takes x
    // once and then x to the fourth. All factors are powers of one transform, so their order does
    // not matter. n of 0 gives the identity.
    xform result;
    xform square(x.t, x.q, float3(1.0f, 1.0f, 1.0f));
    for (; n != 0; n >>= 1)
    {
        if ((n & 1u) != 0)
            result = ComposeCycles(result, square);
        // Skipped in the last round, where the square would not be used again.
        if (n > 1)
            square = ComposeCycles(square, square);
    }
    return result;
}
}

// `out` may be the same object as `x`, as in the accumulation step of ComputeClipMotion; the
// result is built apart and stored last.
void AddLoopCycles(xform& out, const xform& x, const xform& start, const xform& stop, int32_t cycles, float speed)
{
    if (cycles == 0)
    {
        out = x;
        return;
    }
    // Negative speed and a negative count cancel each other. With speed 0 the sign of the count
    // decides alone.
    const bool backward = (speed < 0.0f) != (cycles < 0);
    const xform& a = backward ? stop : start;
    const xform& b = backward ? start : stop;
    // One cycle: b * inverse(a), scales left out.
    const float4 dq = Mul(b.q, Conj(a.q));
    // This transform carries a onto b. With start at x = 0, stop at x = 2 and no rotation it is
    // +2, so 3 cycles add 6; for -3 cycles the ends swap and 6 is taken away.
    const xform cycle(Sub(b.t, Rotate(dq, a.t)), dq, float3(1.0f, 1.0f, 1.0f));
    // Negating in unsigned arithmetic gives the right magnitude even for the lowest int32, which
    // has no positive counterpart.
    const xform k = PowerOf(cycle, cycles < 0 ? 0u - uint32_t(cycles) : uint32_t(cycles));
    xform result;
    result.t = Add(Rotate(k.q, x.t), k.t);
    result.q = Mul(k.q, x.q);
    result.s = x.s;
    out = result;
}

xform XformPower(const xform& x, int32_t n)
{
    // A negative n gives the identity, not a power of the inverse.
    return n > 0 ? PowerOf(x, uint32_t(n)) : xform();
}

float4 OrientationOffsetY(float degrees)
{
    const float pi = 3.14159265f;
    const float a = degrees * 0.017453292f;
    // Adding pi before the wrap and removing it after centres the range on 0. For 270 degrees,
    // 4.712 + 3.142 = 7.854 holds one full turn; 7.854 - 6.283 - 3.142 = -1.571, or -90 degrees.
    const float m = std::fabs(a) + pi;
    // The angle wrapped into [-pi, pi) keeps its own sign there; the sign of `a` only mirrors the
    // wrap of |a| back (270 degrees is -90, -270 is +90). Taking the sign of `a` as the result's
    // sign instead would turn 270 degrees into +90.
    const float wrapped = (a < 0.0f ? -1.0f : 1.0f) * (m - 2.0f * pi * std::trunc(m / (2.0f * pi)) - pi);
    // Just below pi/2, so that the tangent stays finite.
    const float h = std::clamp(wrapped * 0.5f, -1.5707954f, 1.5707954f);
    // Normalising (tan h, 1) gives (sin h, cos h), the quaternion of a turn by 2h about y. For 90
    // degrees the tangent is 1 and y and w become 0.7071.
    return math::Normalize(float4(0.0f, SinScalar(h) / CosScalar(h), 0.0f, 1.0f));
}

float4 YawOnly(const float4& q)
{
    // Where q sends the up axis; its distance from y is the tilt to be removed.
    const float3 up = Rotate(q, float3(0.0f, 1.0f, 0.0f));
    const float3 axis(math::Cross4(up.Load(), float3(0.0f, 1.0f, 0.0f).Load()));
    // Cross product and length plus dot product, normalised, form the shortest turn from `up` to y
    // without computing an angle. up.y is that dot product.
    const float4 toUp = math::Normalize(float4(axis.x, axis.y, axis.z, math::Length3(up.Load()) + up.y));
    const float4 r = Mul(toUp, q);
    // With the tilt undone the remaining turn is about y, so x and z hold only rounding error and
    // are dropped.
    return math::Normalize(float4(0.0f, r.y, 0.0f, r.w));
}

// `s` is the sine of half the angle, the length of a unit quaternion's vector part, and must not
// be 0. Multiplying that vector by the result gives axis times angle: for 90 degrees 0.7071 *
// 2.221 = 1.571.
float RotationAngleOverSine(float s)
{
    // Rounding can push s slightly above 1; the max keeps the square root real.
    const float c = std::sqrt(std::max(1.0f - s * s, 0.0f));
    const float half = _mm_cvtss_f32(math::AtanPositive4(math::Splat(s / c)));
    return 2.0f * half / s;
}

namespace
{
// The motion at the clip's start and stop and at the two evaluated times. Offsets and locks have
// to be applied to all four alike, since the loop cycle and the delta compare them with each
// other.
struct MotionFrames
{
    xform start, stop, cur, prev;
};

// Height from feet: the motion never sits above the lower foot.
void LowerToFeet(const ClipMuscleConstant& c, MotionFrames& m, const xform& rootCur, const xform& rootPrev,
    const xform& leftCur, const xform& rightCur, const xform& leftPrev, const xform& rightPrev)
{
    // The feet at the stop are recovered from the start: the delta pose holds inverse(stop) *
    // start, so start * inverse(delta) is the stop.
    const xform leftStop = ComposeInverse(c.m_LeftFootStartX, c.m_DeltaPose.m_GoalArray[0].m_X);
    const xform rightStop = ComposeInverse(c.m_RightFootStartX, c.m_DeltaPose.m_GoalArray[1].m_X);
    auto lower = [](xform& x, const xform& left, const xform& right) { x.t.y = std::min({x.t.y, left.t.y, right.t.y}); };
    // The feet are relative to the full root, so they are composed with the root transforms and
    // not with the frames in `m`, which hold only the heading.
    lower(m.start, Compose(c.m_StartX, c.m_LeftFootStartX), Compose(c.m_StartX, c.m_RightFootStartX));
    lower(m.stop, Compose(c.m_StopX, leftStop), Compose(c.m_StopX, rightStop));
    lower(m.cur, Compose(rootCur, leftCur), Compose(rootCur, rightCur));
    lower(m.prev, Compose(rootPrev, leftPrev), Compose(rootPrev, rightPrev));
}

void DeriveMotionFromRoot(const ClipMuscleConstant& c, MotionFrames& m)
{
    float3 dT(0.0f, c.m_Level, 0.0f);
    float4 dQ = OrientationOffsetY(c.m_OrientationOffsetY);
    // Cancels the start's own height: with a start at 1.2 and a level of 0.1, dT.y is -1.1 and the
    // start ends up at 0.1. The horizontal and heading branches work alike.
    if (c.m_KeepOriginalPositionY)
        dT.y -= m.start.t.y;
    if (c.m_KeepOriginalPositionXZ)
    {
        dT.x -= m.start.t.x;
        dT.z -= m.start.t.z;
    }
    if (c.m_KeepOriginalOrientation)
        dQ = math::Normalize(Mul(dQ, Conj(m.start.q)));
    // The start goes first because the offset start is the reference the locks copy from for the
    // other three. Its own call sets no lock.
    ApplyMotionOffset(m.start, dT, dQ, m.start, false, false, false);
    for (xform* x : {&m.stop, &m.cur, &m.prev})
        ApplyMotionOffset(*x, dT, dQ, m.start, c.m_LoopBlendOrientation, c.m_LoopBlendPositionY, c.m_LoopBlendPositionXZ);
}

// inverse(motion) * root without scales: composing the motion with this gives the root back.
xform RootInMotionFrame(const xform& motion, const xform& root)
{
    const float4 inverseQ = Conj(motion.q);
    return xform(Rotate(inverseQ, Sub(root.t, motion.t)), Mul(inverseQ, root.q), float3(1.0f, 1.0f, 1.0f));
}
}

// The two value arrays must have been sampled at input.PreviousTime and input.Time, because the
// fractions and loop counts computed here are paired with them.
void ComputeClipMotion(const ClipMuscleConstant& c, const ClipMuscleInput& input, const float* previousValues,
    const float* currentValues, MotionOutput& out, bool humanoid)
{
    const bool hasMotion = AnySlotMapped(c, kMotionSlot, 7);
    const bool hasRoot = AnySlotMapped(c, kRootSlot, 7) || humanoid;
    // Done before the early return, so a clip with neither motion nor root still leaves a cleared
    // output, as do the fields that later branches skip.
    ClearMotionOutput(out);
    if (!hasMotion && !hasRoot)
        return;
    const bool mirror = input.Mirror != c.m_Mirror;
    const bool negative = input.Time < 0.0f;
    const float cycleOffset = c.m_CycleOffset + input.CycleOffset;
    float nCur, loopsCur, nPrev, loopsPrev;
    ComputeClipTime(c.m_LoopTime, nCur, loopsCur, negative, input.Time, c.m_StartTime, c.m_StopTime, cycleOffset, input.Speed);
    ComputeClipTime(c.m_LoopTime, nPrev, loopsPrev, negative, input.PreviousTime, c.m_StartTime, c.m_StopTime, cycleOffset, input.Speed);

    const xform rootCur = GetRootX(c, currentValues);
    const xform rootPrev = GetRootX(c, previousValues);
    xform leftCur, rightCur, leftPrev, rightPrev;
    if (humanoid)
    {
        leftCur = GetGoalX(c, currentValues, 0);
        rightCur = GetGoalX(c, currentValues, 1);
        leftPrev = GetGoalX(c, previousValues, 0);
        rightPrev = GetGoalX(c, previousValues, 1);
    }

    MotionFrames m;
    // Motion curves are taken as authored: the offsets, height from feet and locks below apply
    // only to motion derived from the root.
    if (hasMotion)
        m = {GetMotionStartX(c), GetMotionStopX(c), GetMotionX(c, currentValues), GetMotionX(c, previousValues)};
    else
    {
        m = {GetRootStartX(c), GetRootStopX(c), rootCur, rootPrev};
        // The motion keeps the heading alone; the body's tilt stays in the root relative to it.
        for (xform* x : {&m.start, &m.stop, &m.cur, &m.prev})
            x->q = YawOnly(x->q);
        if (humanoid && c.m_HeightFromFeet)
            LowerToFeet(c, m, rootCur, rootPrev, leftCur, rightCur, leftPrev, rightPrev);
        DeriveMotionFromRoot(c, m);
        out.MotionXZWeight = c.m_LoopBlendPositionXZ ? 0.0f : 1.0f;
    }

    xform rootRelCur = RootInMotionFrame(m.cur, rootCur);
    xform rootRelPrev = RootInMotionFrame(m.prev, rootPrev);

    if (c.m_LoopTime && c.m_LoopBlend)
    {
        // The correction is inverse(stopRel) * startRel. Applied in full at the end of the cycle
        // it turns the stop pose into the start pose, and at the beginning it does nothing, so the
        // root does not jump at the wrap.
        const xform startRel = Relative(m.start, c.m_StartX);
        const xform stopRel = Relative(m.stop, c.m_StopX);
        const float4 inverseStopQ = Conj(stopRel.q);
        const xform correction(Rotate(inverseStopQ, Sub(startRel.t, stopRel.t)), Mul(inverseStopQ, startRel.q), float3(1.0f, 1.0f, 1.0f));
        rootRelCur = Compose(rootRelCur, Partial(correction, nCur));
        rootRelPrev = Compose(rootRelPrev, Partial(correction, nPrev));
        if (humanoid)
        {
            // The goal deltas are relative to the root, so they must be applied before the feet
            // are carried into the motion frame.
            leftCur = Compose(leftCur, Partial(c.m_DeltaPose.m_GoalArray[0].m_X, nCur));
            rightCur = Compose(rightCur, Partial(c.m_DeltaPose.m_GoalArray[1].m_X, nCur));
            leftPrev = Compose(leftPrev, Partial(c.m_DeltaPose.m_GoalArray[0].m_X, nPrev));
            rightPrev = Compose(rightPrev, Partial(c.m_DeltaPose.m_GoalArray[1].m_X, nPrev));
        }
    }
    if (humanoid)
    {
        leftCur = Compose(rootRelCur, leftCur);
        rightCur = Compose(rootRelCur, rightCur);
        leftPrev = Compose(rootRelPrev, leftPrev);
        rightPrev = Compose(rootRelPrev, rightPrev);
    }

    // The motion delta from the previous time to the current one.
    float4 e = kIdentityQ;
    float3 d;
    float3 deltaScale(1.0f, 1.0f, 1.0f);
    if (c.m_LoopTime)
    {
        xform x;
        // Moves the current frame on by the loops passed since the previous time. From 0.9 to 1.1
        // the samples lie at 0.9 and 0.1 with one loop between; without the added cycle the delta
        // would run back through the clip.
        AddLoopCycles(x, m.cur, m.start, m.stop, LoopsToInt(loopsCur - loopsPrev), input.Speed);
        const xform delta = Relative(m.prev, x);
        e = delta.q;
        d = delta.t;
        deltaScale = delta.s;
    }
    else if (!(input.Time == input.PreviousTime))
    {
        e = Mul(Conj(m.prev.q), m.cur.q);
        d = Rotate(Conj(m.prev.q), Sub(m.cur.t, m.prev.t));
    }
    // Dividing by w leaves tangents of half angles, so an axis can be dropped by zeroing it.
    // Setting w to 1 and normalising then gives a unit rotation again.
    float4 w = OverW(e);
    // Locked parts of the motion must not show up in the delta or the velocities either. Without
    // an orientation lock the derived motion may still turn, but only about y.
    if (!hasMotion)
    {
        if (c.m_LoopBlendPositionY)
            d.y = 0.0f;
        if (c.m_LoopBlendOrientation)
            w = kIdentityQ;
        else
            w.x = w.z = 0.0f;
        if (c.m_LoopBlendPositionXZ)
            d.x = d.z = 0.0f;
    }
    float4 deltaQ = math::Normalize(float4(w.x, w.y, w.z, 1.0f));

    // Has to follow the delta, which adds its own loops to the unaccumulated frame. Speed is
    // passed as 0 so that the sign of the loop count alone sets the direction.
    if (input.AccumulateLoops && c.m_LoopTime)
        AddLoopCycles(m.cur, m.cur, m.start, m.stop, LoopsToInt(loopsCur), 0.0f);

    // The mirroring waits until the delta is known, since the clip's frames and corrections are
    // unmirrored. The previous motion and root frames are left alone because nothing reads them
    // after this.
    if (humanoid && mirror)
    {
        for (xform* x : {&m.cur, &m.start, &m.stop, &rootRelCur})
            MirrorXform(*x);
        MirrorFeet(leftCur, rightCur);
        MirrorFeet(leftPrev, rightPrev);
        deltaQ = MirrorQ(deltaQ);
        d = MirrorT(d);
    }

    // Cycles times clip length over speed gives played seconds: from 0.1 to 0.2 in a clip of 2
    // seconds at speed 0.5 is 0.1 * 2 / 0.5 = 0.4. At 0 the velocities and foot speeds, which
    // divide by it, are skipped.
    out.DeltaTime = input.Speed == 0.0f ? 0.0f : (input.Time - input.PreviousTime) * (c.m_StopTime - c.m_StartTime) / std::fabs(input.Speed);
    if (out.DeltaTime != 0.0f)
    {
        const float dt = out.DeltaTime;
        out.Velocity = float4(d.x / dt, d.y / dt, d.z / dt, d.w / dt);
        const float s = math::Length3(deltaQ.Load());
        // No rotation means no axis, and the ratio below would divide by 0.
        if (s != 0.0f)
        {
            const float k = RotationAngleOverSine(s) / dt;
            out.AngularVelocity = float4(deltaQ.x * k, deltaQ.y * k, deltaQ.z * k, 0.0f);
        }
    }
    out.RootX = xform(rootRelCur.t, rootRelCur.q, float3(1.0f, 1.0f, 1.0f));
    if (humanoid)
    {
        out.LeftFootX = leftCur;
        out.RightFootX = rightCur;
    }
    if (input.StartRelative)
    {
        // Everything is seen from the start frame, so the start itself becomes the identity.
        out.MotionX = Relative(m.start, m.cur);
        out.MotionStartX = xform();
        out.MotionStopX = Relative(m.start, m.stop);
    }
    else
    {
        out.MotionX = m.cur;
        out.MotionStartX = m.start;
        out.MotionStopX = m.stop;
    }
    if (humanoid && out.DeltaTime != 0.0f)
    {
        // Uses the locked and mirrored delta, the same state the feet are in by now, so the foot
        // speeds agree with the motion that is reported.
        const xform deltaX(d, deltaQ, deltaScale);
        FootDelta(leftPrev, leftCur, deltaX, out.DeltaTime, out.LeftFootDeltaX, out.LeftFootSpeedT, out.LeftFootSpeedQ);
        FootDelta(rightPrev, rightCur, deltaX, out.DeltaTime, out.RightFootDeltaX, out.RightFootSpeedT, out.RightFootSpeedQ);
    }
}
