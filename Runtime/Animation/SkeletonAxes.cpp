#include "Runtime/Animation/SkeletonAxes.h"
#include "Runtime/Animation/Internal/ShortestArc.h"
#include <cmath>
#include "Runtime/Animation/Internal/XformKernels.h"

namespace
{
const float kPi = 3.14159265f;
const float kHalfAngleLimit = 1.5707954f;

inline __m128 Select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }
inline __m128 Abs4(__m128 v) { return _mm_andnot_ps(math::Splat(-0.0f), v); }
inline __m128 SignBits(__m128 v) { return _mm_and_ps(math::Splat(-0.0f), v); }

// The scale from a muscle value to an angle: below 0 the negated minimum, at or above 0 the
// maximum; a limit of the other sign passes the value through, a limit of 0 holds the axis.
__m128 LimitScale(__m128 value, __m128 minimum, __m128 maximum)
{
    __m128 negative = _mm_cmplt_ps(value, _mm_setzero_ps());
    __m128 bound = Select(negative, _mm_sub_ps(_mm_setzero_ps(), minimum), maximum);
    __m128 positive = _mm_cmpgt_ps(bound, _mm_setzero_ps());
    __m128 passes = _mm_cmplt_ps(bound, _mm_setzero_ps());
    return _mm_or_ps(_mm_and_ps(positive, bound), _mm_and_ps(passes, math::Splat(1.0f)));
}

__m128 LimitScale(__m128 value, const AxesLimit& limit) { return LimitScale(value, limit.m_Min.Load(), limit.m_Max.Load()); }

// Half-angle tangents of the angles, wrapped into [-pi, pi] and kept just inside a half turn.
__attribute__((always_inline)) inline __m128 HalfAngleTangents(__m128 angle)
{
    const __m128 twoPi = math::Splat(2.0f * kPi);
    __m128 shifted = _mm_add_ps(Abs4(angle), math::Splat(kPi));
    __m128 turns = _mm_cvtepi32_ps(_mm_cvttps_epi32(_mm_mul_ps(shifted, math::Splat(1.0f / (2.0f * kPi)))));
    __m128 wrapped = _mm_sub_ps(_mm_sub_ps(shifted, _mm_mul_ps(turns, twoPi)), math::Splat(kPi));
    wrapped = _mm_xor_ps(wrapped, SignBits(angle));
    __m128 half = _mm_mul_ps(wrapped, math::Splat(0.5f));
    half = _mm_max_ps(_mm_min_ps(half, math::Splat(kHalfAngleLimit)), math::Splat(-kHalfAngleLimit));
    return math::Tan4(half);
}

float4 EulerToQuat(const float4& angles)
{
    __m128 half = _mm_mul_ps(angles.Load(), math::Splat(0.5f));
    float4 s(math::Sin4(half)), c(math::Cos4(half));
    float4 qx(s.x, 0, 0, c.x), qy(0, s.y, 0, c.y), qz(0, 0, s.z, c.z);
    return float4(math::QuatMul4(math::QuatMul4(qz.Load(), qy.Load()), qx.Load()));
}

// The muscle-frame rotation for tangents t, by composition type (before normalisation): swing
// then twist adds tx (0, tz, -ty), twist then swing tx (0, -tz, ty), w is 1.
__m128 ComposeTangents(__m128 t, uint32_t type)
{
    const __m128 one = float4(0, 0, 0, 1).Load();
    __m128 base = _mm_or_ps(_mm_and_ps(t, _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1))), one);
    if (type != 1 && type != 2)
        return base;
    __m128 signs = type == 1 ? float4(0, 1, -1, 0).Load() : float4(0, -1, 1, 0).Load();
    __m128 swapped = _mm_shuffle_ps(t, t, _MM_SHUFFLE(3, 1, 2, 0));
    __m128 tx = _mm_shuffle_ps(t, t, _MM_SHUFFLE(0, 0, 0, 0));
    return _mm_add_ps(base, _mm_mul_ps(_mm_mul_ps(tx, swapped), signs));
}

// q / q.w, or q / 0.000001 when |q.w| is below that.
__m128 DivideByW(__m128 q)
{
    float w = float4(q).w;
    return _mm_div_ps(q, math::Splat(std::fabs(w) < 0.000001f ? 0.000001f : w));
}

float3 FirstColumn(const float4& q)
{
    return float3(1 - 2 * (q.y * q.y + q.z * q.z), 2 * (q.x * q.y + q.w * q.z), 2 * (q.x * q.z - q.w * q.y));
}

float3 Cross(const float3& a, const float3& b) { return float3(math::Cross4(a.Load(), b.Load())); }
float Length(const float3& v) { return math::Length3(v.Load()); }
float3 Scaled(const float3& v, float s) { return float3(v.x * s, v.y * s, v.z * s); }

float Atan2(float numerator, float denominator) { return std::atan2(numerator, denominator); }

// asin(-s) as the arc tangent of |s| / sqrt(1 - s^2); 1 - s^2 is held at 0 so rounding past 1
// cannot make a NaN.
float AsinOfNegated(float s)
{
    float c = 1.0f - s * s;
    float angle = std::atan(std::fabs(s) / std::sqrt(c > 0.0f ? c : 0.0f));
    return s > 0.0f ? -angle : angle;
}

float4 QuatFromFrame(const float3& m, const float3& h, const float3& o)
{
    // Columns x = m, y = h, z = o.
    float r00 = m.x, r10 = m.y, r20 = m.z;
    float r01 = h.x, r11 = h.y, r21 = h.z;
    float r02 = o.x, r12 = o.y, r22 = o.z;
    float4 q;
    if (r00 >= 0 && r11 + r22 >= 0)
        q = float4(r21 - r12, r02 - r20, r10 - r01, 1 + r00 + r11 + r22);
    else if (r00 >= 0)
        q = float4(1 + r00 - r11 - r22, r10 + r01, r02 + r20, r21 - r12);
    else if (r11 - r22 >= 0)
        q = float4(r10 + r01, 1 - r00 + r11 - r22, r21 + r12, r02 - r20);
    else
        q = float4(r02 + r20, r21 + r12, 1 - r00 - r11 + r22, r10 - r01);
    return math::Normalize(q);
}
}

void SkeletonSetDoF(const Skeleton& skeleton, SkeletonPose& local, const float4& muscles, int32_t node)
{
    int32_t axesId = skeleton.m_Node[node].m_AxesId;
    float4& rotation = local.m_X[node].q;
    if (axesId < 0)
    {
        rotation = math::Normalize(float4(muscles.x, muscles.y, muscles.z, 1.0f));
        return;
    }
    const Axes& axes = skeleton.m_AxesArray[axesId];
    __m128 frameRotation;
    if (axes.m_Type == Axes::kEulerType)
        frameRotation = EulerToQuat(muscles).Load();
    else
    {
        __m128 value = muscles.Load();
        __m128 tangents = HalfAngleTangents(_mm_mul_ps(value, LimitScale(value, axes.m_Limit)));
        tangents = _mm_xor_ps(tangents, SignBits(axes.m_Sgn.Load()));
        frameRotation = ComposeTangents(tangents, axes.m_Type);
    }
    // The frame rotation's length only scales the product, which is normalised once.
    __m128 q = math::QuatMul4(math::QuatMul4(axes.m_PreQ.Load(), frameRotation), math::QuatConjugate4(axes.m_PostQ.Load()));
    rotation.Store(math::Normalize4(q));
}

float4 SkeletonGetDoF(const Skeleton& skeleton, const SkeletonPose& local, int32_t node)
{
    int32_t axesId = skeleton.m_Node[node].m_AxesId;
    const float4& rotation = local.m_X[node].q;
    if (axesId < 0)
        return float4(DivideByW(rotation.Load()));
    const Axes& axes = skeleton.m_AxesArray[axesId];
    __m128 frame = math::QuatMul4(math::QuatMul4(math::QuatConjugate4(axes.m_PreQ.Load()), rotation.Load()), axes.m_PostQ.Load());
    frame = math::Normalize4(frame);
    float4 angles;
    if (axes.m_Type == Axes::kEulerType)
        angles = QuatToEulerXYZ(float4(frame));
    else
    {
        float4 n(DivideByW(frame));
        float4 t = n;
        float twist = 1.0f + n.x * n.x;
        if (axes.m_Type == 1)
            t = float4(n.x, (n.y - n.x * n.z) / twist, (n.z + n.x * n.y) / twist, 0.0f);
        else if (axes.m_Type == 2)
            t = float4(n.x, (n.y + n.x * n.z) / twist, (n.z - n.x * n.y) / twist, 0.0f);
        __m128 signedT = _mm_xor_ps(t.Load(), SignBits(axes.m_Sgn.Load()));
        // The three arc tangents at once, in the run time's fast form, signed like their tangents.
        __m128 halfAngles = _mm_xor_ps(math::AtanPositive4(Abs4(signedT)), SignBits(signedT));
        angles = float4(_mm_mul_ps(halfAngles, math::Splat(2.0f)));
        angles.w = 0.0f;
    }
    // Back through the limits: the inverse of the scale the angle was made with.
    __m128 value = angles.Load();
    __m128 scale = LimitScale(value, axes.m_Limit);
    __m128 held = _mm_cmpeq_ps(scale, _mm_setzero_ps());
    float4 muscles(_mm_andnot_ps(held, _mm_div_ps(value, Select(held, math::Splat(1.0f), scale))));
    muscles.w = 0.0f;
    return muscles;
}

namespace
{
// One component (x, y, z or w) of four nodes per register: lane i belongs to node i.
struct Lanes
{
    __m128 x, y, z, w;
};

__attribute__((always_inline)) inline Lanes Transposed(__m128 a, __m128 b, __m128 c, __m128 d)
{
    _MM_TRANSPOSE4_PS(a, b, c, d);
    return Lanes{a, b, c, d};
}

// The Hamilton product a b of four pairs, each lane with the operations of math::QuatMul4 in
// its order (the vector lanes' "- 0" of that form changes no bits and is left out).
__attribute__((always_inline)) inline Lanes QuatMulLanes(const Lanes& a, const Lanes& b)
{
    __m128 ww = _mm_mul_ps(a.w, b.w);
    Lanes r;
    r.x = _mm_add_ps(_mm_add_ps(_mm_mul_ps(a.w, b.x), _mm_mul_ps(b.w, a.x)), _mm_sub_ps(_mm_mul_ps(a.y, b.z), _mm_mul_ps(a.z, b.y)));
    r.y = _mm_add_ps(_mm_add_ps(_mm_mul_ps(a.w, b.y), _mm_mul_ps(b.w, a.y)), _mm_sub_ps(_mm_mul_ps(a.z, b.x), _mm_mul_ps(a.x, b.z)));
    r.z = _mm_add_ps(_mm_add_ps(_mm_mul_ps(a.w, b.z), _mm_mul_ps(b.w, a.z)), _mm_sub_ps(_mm_mul_ps(a.x, b.y), _mm_mul_ps(a.y, b.x)));
    __m128 dot = _mm_add_ps(_mm_add_ps(ww, _mm_mul_ps(a.z, b.z)), _mm_add_ps(_mm_mul_ps(a.y, b.y), _mm_mul_ps(a.x, b.x)));
    r.w = _mm_sub_ps(_mm_add_ps(_mm_add_ps(ww, _mm_mul_ps(b.w, a.w)), _mm_sub_ps(ww, ww)), dot);
    return r;
}

__attribute__((always_inline)) inline Lanes ConjugateLanes(const Lanes& q)
{
    const __m128 sign = math::Splat(-0.0f);
    return Lanes{_mm_xor_ps(q.x, sign), _mm_xor_ps(q.y, sign), _mm_xor_ps(q.z, sign), q.w};
}

// math::Normalize4 of each node's quaternion: its squared length summed as Dot4 sums it.
__attribute__((always_inline)) inline Lanes NormalizedLanes(const Lanes& q)
{
    __m128 d = _mm_add_ps(_mm_add_ps(_mm_mul_ps(q.x, q.x), _mm_mul_ps(q.y, q.y)), _mm_add_ps(_mm_mul_ps(q.z, q.z), _mm_mul_ps(q.w, q.w)));
    __m128 k = math::ReciprocalLength4(d);
    return Lanes{_mm_mul_ps(q.x, k), _mm_mul_ps(q.y, k), _mm_mul_ps(q.z, k), _mm_mul_ps(q.w, k)};
}

// The four nodes' frames, and masks of the lanes whose composition type is 1 and 2.
struct FrameLanes
{
    Lanes pre, post, sign, minimum, maximum;
    __m128 type1, type2;
};

__attribute__((always_inline)) inline FrameLanes FramesOf(const Axes* const (&axes)[4])
{
    FrameLanes f;
    f.pre = Transposed(axes[0]->m_PreQ.Load(), axes[1]->m_PreQ.Load(), axes[2]->m_PreQ.Load(), axes[3]->m_PreQ.Load());
    f.post = Transposed(axes[0]->m_PostQ.Load(), axes[1]->m_PostQ.Load(), axes[2]->m_PostQ.Load(), axes[3]->m_PostQ.Load());
    f.sign = Transposed(axes[0]->m_Sgn.Load(), axes[1]->m_Sgn.Load(), axes[2]->m_Sgn.Load(), axes[3]->m_Sgn.Load());
    f.minimum = Transposed(axes[0]->m_Limit.m_Min.Load(), axes[1]->m_Limit.m_Min.Load(), axes[2]->m_Limit.m_Min.Load(), axes[3]->m_Limit.m_Min.Load());
    f.maximum = Transposed(axes[0]->m_Limit.m_Max.Load(), axes[1]->m_Limit.m_Max.Load(), axes[2]->m_Limit.m_Max.Load(), axes[3]->m_Limit.m_Max.Load());
    __m128i types = _mm_set_epi32(int(axes[3]->m_Type), int(axes[2]->m_Type), int(axes[1]->m_Type), int(axes[0]->m_Type));
    f.type1 = _mm_castsi128_ps(_mm_cmpeq_epi32(types, _mm_set1_epi32(1)));
    f.type2 = _mm_castsi128_ps(_mm_cmpeq_epi32(types, _mm_set1_epi32(2)));
    return f;
}

// The frames of four nodes when all have a muscle frame that is not of the Euler type (the
// kind the four-at-a-time form covers); false otherwise.
bool FourFrames(const Skeleton& skeleton, const int32_t* nodes, const Axes* (&axes)[4])
{
    for (int i = 0; i < 4; ++i)
    {
        int32_t id = skeleton.m_Node[nodes[i]].m_AxesId;
        if (id < 0 || skeleton.m_AxesArray[id].m_Type == Axes::kEulerType)
            return false;
        axes[i] = &skeleton.m_AxesArray[id];
    }
    return true;
}

// One component of four nodes' frame rotations: the limit-scaled muscles' half-angle tangents,
// signed by the frames.
__attribute__((always_inline)) inline __m128 TangentLanes(__m128 value, __m128 minimum, __m128 maximum, __m128 sign)
{
    return _mm_xor_ps(HalfAngleTangents(_mm_mul_ps(value, LimitScale(value, minimum, maximum))), SignBits(sign));
}

// One component of four nodes' muscles from their frame rotations' tangents.
__attribute__((always_inline)) inline __m128 MuscleLanes(__m128 t, __m128 sign, __m128 minimum, __m128 maximum)
{
    __m128 signedT = _mm_xor_ps(t, SignBits(sign));
    __m128 half = _mm_xor_ps(math::AtanPositive4(Abs4(signedT)), SignBits(signedT));
    __m128 angle = _mm_mul_ps(half, math::Splat(2.0f));
    __m128 scale = LimitScale(angle, minimum, maximum);
    __m128 held = _mm_cmpeq_ps(scale, _mm_setzero_ps());
    return _mm_andnot_ps(held, _mm_div_ps(angle, Select(held, math::Splat(1.0f), scale)));
}

// SkeletonSetDoF of four nodes with non-Euler frames, lane by lane.
void SetDoFFour(const Axes* const (&axes)[4], const float4* muscles, float4* const (&rotations)[4])
{
    const FrameLanes f = FramesOf(axes);
    const Lanes v = Transposed(muscles[0].Load(), muscles[1].Load(), muscles[2].Load(), muscles[3].Load());
    const Lanes t{TangentLanes(v.x, f.minimum.x, f.maximum.x, f.sign.x), TangentLanes(v.y, f.minimum.y, f.maximum.y, f.sign.y),
                  TangentLanes(v.z, f.minimum.z, f.maximum.z, f.sign.z), TangentLanes(v.w, f.minimum.w, f.maximum.w, f.sign.w)};
    // ComposeTangents lane by lane: the base (t.x, t.y, t.z, 1) plus, for types 1 and 2,
    // t.x (t.x, t.z, t.y, t.w) times the type's signs (0, +-1, -+1, 0).
    const __m128 zero = _mm_setzero_ps(), one = math::Splat(1.0f);
    const __m128 composed = _mm_or_ps(f.type1, f.type2);
    __m128 ySign = Select(f.type1, one, math::Splat(-1.0f)), zSign = Select(f.type1, math::Splat(-1.0f), one);
    Lanes frame;
    frame.x = Select(composed, _mm_add_ps(t.x, _mm_mul_ps(_mm_mul_ps(t.x, t.x), zero)), t.x);
    frame.y = Select(composed, _mm_add_ps(t.y, _mm_mul_ps(_mm_mul_ps(t.x, t.z), ySign)), t.y);
    frame.z = Select(composed, _mm_add_ps(t.z, _mm_mul_ps(_mm_mul_ps(t.x, t.y), zSign)), t.z);
    frame.w = Select(composed, _mm_add_ps(one, _mm_mul_ps(_mm_mul_ps(t.x, t.w), zero)), one);
    Lanes q = NormalizedLanes(QuatMulLanes(QuatMulLanes(f.pre, frame), ConjugateLanes(f.post)));
    _MM_TRANSPOSE4_PS(q.x, q.y, q.z, q.w);
    rotations[0]->Store(q.x);
    rotations[1]->Store(q.y);
    rotations[2]->Store(q.z);
    rotations[3]->Store(q.w);
}

// SkeletonGetDoF of four nodes with non-Euler frames, lane by lane.
void GetDoFFour(const Axes* const (&axes)[4], const float4* const (&rotations)[4], float4* muscles)
{
    const FrameLanes f = FramesOf(axes);
    const Lanes q = Transposed(rotations[0]->Load(), rotations[1]->Load(), rotations[2]->Load(), rotations[3]->Load());
    const Lanes frame = NormalizedLanes(QuatMulLanes(QuatMulLanes(ConjugateLanes(f.pre), q), f.post));
    // DivideByW: over w, or over 0.000001 when |w| is below that.
    __m128 small = _mm_cmplt_ps(Abs4(frame.w), math::Splat(0.000001f));
    __m128 divisor = Select(small, math::Splat(0.000001f), frame.w);
    __m128 nx = _mm_div_ps(frame.x, divisor), ny = _mm_div_ps(frame.y, divisor), nz = _mm_div_ps(frame.z, divisor);
    __m128 twist = _mm_add_ps(math::Splat(1.0f), _mm_mul_ps(nx, nx));
    __m128 xz = _mm_mul_ps(nx, nz), xy = _mm_mul_ps(nx, ny);
    __m128 ty = Select(f.type1, _mm_div_ps(_mm_sub_ps(ny, xz), twist), Select(f.type2, _mm_div_ps(_mm_add_ps(ny, xz), twist), ny));
    __m128 tz = Select(f.type1, _mm_div_ps(_mm_add_ps(nz, xy), twist), Select(f.type2, _mm_div_ps(_mm_sub_ps(nz, xy), twist), nz));
    __m128 mx = MuscleLanes(nx, f.sign.x, f.minimum.x, f.maximum.x);
    __m128 my = MuscleLanes(ty, f.sign.y, f.minimum.y, f.maximum.y);
    __m128 mz = MuscleLanes(tz, f.sign.z, f.minimum.z, f.maximum.z);
    __m128 mw = _mm_setzero_ps();
    _MM_TRANSPOSE4_PS(mx, my, mz, mw);
    muscles[0].Store(mx);
    muscles[1].Store(my);
    muscles[2].Store(mz);
    muscles[3].Store(mw);
}

// Calls four(first, frames) for each group of four entries whose nodes all have non-Euler
// frames, and one(i) for each entry of the other groups, in order; a last partial group is
// covered by the four entries that end the list, whose overlap is worked again to the same
// values. Fewer than four entries, and the C library's math, go one by one.
template<class Four, class One>
void InGroupsOfFour(const Skeleton& skeleton, const int32_t* nodes, uint32_t count, Four four, One one)
{
    if (math::kUsesCLibrary || count < 4)
    {
        for (uint32_t i = 0; i < count; ++i)
            one(i);
        return;
    }
    auto group = [&](uint32_t first) {
        const Axes* axes[4];
        if (FourFrames(skeleton, nodes + first, axes))
            four(first, axes);
        else
            for (uint32_t k = first; k < first + 4; ++k)
                one(k);
    };
    uint32_t first = 0;
    for (; first + 4 <= count; first += 4)
        group(first);
    if (first < count)
        group(count - 4);
}
}

void SkeletonSetDoFs(const Skeleton& skeleton, SkeletonPose& local, const float4* muscles, const int32_t* nodes, uint32_t count)
{
    InGroupsOfFour(
        skeleton, nodes, count,
        [&](uint32_t i, const Axes* const (&axes)[4]) {
            float4* const rotations[4] = {&local.m_X[nodes[i]].q, &local.m_X[nodes[i + 1]].q, &local.m_X[nodes[i + 2]].q, &local.m_X[nodes[i + 3]].q};
            SetDoFFour(axes, muscles + i, rotations);
        },
        [&](uint32_t i) { SkeletonSetDoF(skeleton, local, muscles[i], nodes[i]); });
}

void SkeletonGetDoFs(const Skeleton& skeleton, const SkeletonPose& local, const int32_t* nodes, uint32_t count, float4* muscles)
{
    InGroupsOfFour(
        skeleton, nodes, count,
        [&](uint32_t i, const Axes* const (&axes)[4]) {
            const float4* const rotations[4] = {&local.m_X[nodes[i]].q, &local.m_X[nodes[i + 1]].q, &local.m_X[nodes[i + 2]].q, &local.m_X[nodes[i + 3]].q};
            GetDoFFour(axes, rotations, muscles + i);
        },
        [&](uint32_t i) { muscles[i] = SkeletonGetDoF(skeleton, local, nodes[i]); });
}

float4 QuatToAngleVector(const float4& q)
{
    const float4 n(DivideByW(q.Load()));
    return float4(2.0f * std::atan(n.x), 2.0f * std::atan(n.y), 2.0f * std::atan(n.z), 0.0f);
}

float4 AngleVectorToQuat(const float4& angles)
{
    float4 t(HalfAngleTangents(angles.Load()));
    t.w = 1.0f;
    return math::Normalize(t);
}

float4 QuatToEulerXYZ(const float4& q)
{
    float x = q.x, y = q.y, z = q.z, w = q.w;
    float s = 2.0f * (x * z - w * y);
    float ax, ay, az;
    if (s * s < 0.99999595f)
    {
        ax = Atan2(2.0f * (y * z + w * x), w * w - x * x - y * y + z * z);
        ay = AsinOfNegated(s);
        az = Atan2(2.0f * (x * y + w * z), w * w + x * x - y * y - z * z);
    }
    else
    {
        // Near a quarter turn about y the turns about x and z coincide: all of it goes on x.
        float yz = y * y + z * z;
        ax = Atan2(8.0f * w * x * yz, 4.0f * (w * w - x * x) * yz);
        ay = AsinOfNegated(s < -1.0f ? -1.0f : s > 1.0f ? 1.0f : s);
        az = 0.0f;
    }
    return float4(ax, ay, az, az);
}

void SetupAxes(Skeleton& skeleton, const SkeletonPose& global, const HumanBoneDefault& bone, int32_t node, int32_t reference, bool keepSigns, float scale)
{
    int32_t axesId = skeleton.m_Node[node].m_AxesId;
    if (axesId < 0)
        return;
    Axes& axes = skeleton.m_AxesArray[axesId];
    const float kDegrees = 0.017453292f;
    axes.m_Limit.m_Min = float3(bone.m_MinDegrees.x * kDegrees, bone.m_MinDegrees.y * kDegrees, bone.m_MinDegrees.z * kDegrees);
    axes.m_Limit.m_Max = float3(bone.m_MaxDegrees.x * kDegrees, bone.m_MaxDegrees.y * kDegrees, bone.m_MaxDegrees.z * kDegrees);
    axes.m_Sgn = keepSigns ? float3(bone.m_Signs.x, bone.m_Signs.y, bone.m_Signs.z) : float3(-bone.m_Signs.x, bone.m_Signs.y, -bone.m_Signs.z);
    float4 preRotation = bone.m_PreQ;
    if (!keepSigns)
        preRotation.w = -preRotation.w;
    axes.m_Type = uint32_t(bone.m_AxesType);
    axes.m_Length = 1.0f;

    float3 hint(bone.m_MainAxis.x, bone.m_MainAxis.y, bone.m_MainAxis.z);
    float3 m(1, 0, 0), h(0, 0, 1), o(0, 1, 0);
    if (reference >= 0)
    {
        const float3& from = global.m_X[node].t;
        const float3& to = global.m_X[reference].t;
        float3 main((to.x - from.x) * scale, (to.y - from.y) * scale, (to.z - from.z) * scale);
        float length = Length(main);
        float3 side = Cross(hint, main);
        float sideLength = Length(side);
        if (length > 1e-30f && sideLength > 1e-30f)
        {
            axes.m_Length = length;
            m = Scaled(main, 1.0f / length);
            h = Scaled(side, 1.0f / sideLength);
            o = Cross(m, h);
        }
    }
    int32_t code = bone.m_MainAxisCode;
    if (code != 0)
    {
        float3 e = code == 1 ? float3(1, 0, 0) : code == 2 ? float3(0, 1, 0) : code == 3 ? float3(0, 0, 1)
                 : code == -1 ? float3(-1, 0, 0) : code == -2 ? float3(0, -1, 0) : float3(0, 0, -1);
        float3 side = Cross(hint, e);
        float sideLength = Length(side);
        if (sideLength > 1e-30f)
        {
            m = e;
            h = Scaled(side, 1.0f / sideLength);
            o = Cross(e, h);
        }
    }
    axes.m_Length *= std::fabs(scale);

    float4 frame = QuatFromFrame(m, h, o);
    axes.m_PostQ = float4(math::Normalize4(math::QuatMul4(math::QuatConjugate4(global.m_X[node].q.Load()), frame.Load())));
    int32_t parent = skeleton.m_Node[node].m_ParentId;
    __m128 parentInverse = parent >= 0 ? math::QuatConjugate4(global.m_X[parent].q.Load()) : float4(0, 0, 0, 1).Load();
    axes.m_PreQ = float4(math::Normalize4(math::QuatMul4(math::QuatMul4(parentInverse, preRotation.Load()), frame.Load())));
}

float3 AxisEndPosition(const Skeleton& skeleton, int32_t index, const SkeletonPose& pose)
{
    const Axes& axes = skeleton.m_AxesArray[index];
    const xform& x = pose.m_X[index];
    float3 axis = Scaled(FirstColumn(axes.m_PostQ), axes.m_Length);
    return float3(_mm_add_ps(x.t.Load(), math::QuatRotate4(x.q.Load(), _mm_mul_ps(x.s.Load(), axis.Load()))));
}

void SkeletonAlignAxis(const Skeleton& skeleton, const float4& p, float4& q, int32_t node)
{
    int32_t axesId = skeleton.m_Node[node].m_AxesId;
    if (axesId < 0)
        return;
    __m128 post = skeleton.m_AxesArray[axesId].m_PostQ.Load();
    float3 u = FirstColumn(float4(math::Normalize4(math::QuatMul4(q.Load(), post))));
    float3 v = FirstColumn(float4(math::Normalize4(math::QuatMul4(p.Load(), post))));
    // Opposite axes (a bone flipped end over end) still get a defined half turn.
    __m128 turn = math::ShortestArc4(u.Load(), v.Load());
    q = float4(math::Normalize4(math::QuatMul4(turn, q.Load())));
}

void SkeletonAlignNodeAxis(const Skeleton& skeleton, const SkeletonPose& reference, SkeletonPose& pose, int32_t node)
{
    SkeletonAlignAxis(skeleton, reference.m_X[node].q, pose.m_X[node].q, node);
}

float4 SkeletonGetGlobalRotation(const Skeleton& skeleton, const SkeletonPose& local, int32_t node)
{
    float4 r = local.m_X[node].q;
    for (int32_t b = skeleton.m_Node[node].m_ParentId; b >= 0; b = skeleton.m_Node[b].m_ParentId)
    {
        const float3& s = local.m_X[b].s;
        if (s.y * s.z < 0.0f)
            r.x = -r.x;
        if (s.x * s.z < 0.0f)
            r.y = -r.y;
        if (s.x * s.y < 0.0f)
            r.z = -r.z;
        r = float4(math::QuatMul4(local.m_X[b].q.Load(), r.Load()));
    }
    return r;
}
