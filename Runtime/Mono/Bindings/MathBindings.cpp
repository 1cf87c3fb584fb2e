// Script calls of the math value types Mathf, Quaternion, Vector3, Matrix4x4 and Bounds. Every
// structure crosses by reference as a bit-for-bit copy of the engine record; results of
// structure type go to the caller's out structure. Pure functions of their arguments: no
// engine object is touched and no lock is taken, so they are safe on any thread.
#include "Runtime/Mono/Bindings/MathBindings.h"
#include "Runtime/Mono/Bindings/CurveScriptObjects.h"
#include <cmath>
#include <cstdint>
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/HalfConversionTable.h"
#include "Runtime/Geometry/AABBUtility.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Geometry/RayQueries.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/ColorTemperature.h"
#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/PerlinNoise.h"
#include "Runtime/Math/Projection.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Math/VectorUtility.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"

// Computes the math operations that scripts call and publishes them in a null-terminated table of
// names and function pointers. The external functions hold the arithmetic worked out here. The
// wrappers in the unnamed namespace dereference the script's pointers, clamp or convert arguments,
// and then call those functions or the engine's own math. Registration hands over this table first
// and the curve table after it. The sizes are asserted because the wrappers read and write script
// memory directly through these types, so a record that gained a field or padding would reach past
// the caller's structure.
static_assert(sizeof(Quaternionf) == 16 && sizeof(Matrix4x4f) == 64 && sizeof(AABB) == 24 && sizeof(Ray) == 24,
    "script math structures are read as the engine records, bit for bit");

// ---- Mathf ----

uint32_t MathNextPowerOfTwo(uint32_t v)
{
    // Subtracting first keeps an exact power in place: 8 becomes 7, stays 7 through the shifts and
    // returns 8, while 9 becomes 8, fills to 15 and returns 16. Zero wraps to all ones and the
    // final add wraps it back to 0, as happens for every value above 0x80000000.
    v -= 1;
    // Each step doubles the run of ones below the highest set bit, so shifts of 1, 2, 4, 8 and 16
    // together fill all 32 bits.
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return v + 1;
}

uint32_t MathClosestPowerOfTwo(uint32_t v)
{
    // For 5 the neighbours are 8 and 4 with distances 3 and 1, so 4 is returned; for 6 both
    // distances are 2 and the strict comparison picks 8. An exact power is its own next, at
    // distance 0, and is returned unchanged.
    uint32_t next = MathNextPowerOfTwo(v);
    uint32_t half = next >> 1;
    // A value halfway between two powers answers the larger one.
    return v - half < next - v ? half : next;
}

uint16_t MathFloatToHalf(float f)
{
    // The bits are copied with memcpy because reading a float through an integer pointer breaks
    // the aliasing rules.
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    const uint32_t exponent = (bits >> 23) & 0xFF;
    const uint32_t mantissa = bits & 0x7FFFFF;
    const uint16_t sign = uint16_t((bits >> 16) & 0x8000);
    // The 8-bit exponent alone picks the entry, so both signs share it; the sign is kept aside and
    // joined last, which makes the rounding work on the magnitude.
    const HalfConversionEntry& entry = HalfConversionTable[exponent];
    // The table's half carries one extra low bit, so adding 1 before dropping it rounds.
    const uint32_t b = entry.base | (mantissa >> entry.shift);
    // A NaN whose set mantissa bits are all shifted out would end as infinity. Setting 0x200
    // leaves bit 0x100 in the result after the shift, and skipping the rounding add keeps a full
    // mantissa from carrying out.
    if (exponent == 255 && mantissa != 0)
        return uint16_t(sign | ((b | 0x200) >> 1));
    // The extra bit decides the rounding: 5 becomes 6 >> 1 = 3, while 4 becomes 5 >> 1 = 2. A
    // carry out of the mantissa runs into the exponent, which gives the next larger half.
    return uint16_t(sign | ((b + 1) >> 1));
}

// Widens without rounding, since every half value has an exact float: the 10 mantissa bits move up
// 13 places to fill the top of the float's 23, and the exponent is rebiased from 15 to 127.
float MathHalfToFloat(uint16_t h)
{
    const uint32_t sign = uint32_t(h & 0x8000) << 16;
    const uint32_t a = h & 0x7FFF;
    uint32_t bits;
    // Zero keeps its sign, so 0x8000 gives -0.
    if (a == 0)
        bits = sign;
    else
    {
        // The cases below differ in what they add to the exponent. A normal value gains 112 (127 -
        // 15), so 0x3C00 becomes 0x3F800000, which is 1.0. Infinity and NaN gain 224 to reach 255,
        // so 0x7C00 becomes 0x7F800000, and a NaN keeps its mantissa bits.
        const uint32_t t = a << 13;
        if ((a & 0x7C00) == 0)
        {
            // A subnormal: place the mantissa under a normal exponent and subtract its implicit bit.
            uint32_t shifted = t + 0x38800000u;
            // 0x38800000 is 2^-14, the same value as the constant subtracted below. For h = 1 the
            // sum reads as 2^-14 * (1 + 2^-10), and the subtraction leaves 2^-24, the smallest
            // half. The float unit does the normalising, and the sign is joined afterwards because
            // the subtraction works on the magnitude.
            float f;
            std::memcpy(&f, &shifted, sizeof(f));
            f -= 6.1035156e-5f;
            std::memcpy(&bits, &f, sizeof(bits));
            bits |= sign;
        }
        else if ((a & 0x7C00) == 0x7C00)
            bits = sign | (t + 0x70000000u);
        else
            bits = sign | (t + 0x38000000u);
    }
    float result;
    std::memcpy(&result, &bits, sizeof(result));
    return result;
}

float MathGammaToLinearSpace(float v)
{
    // The linear piece also takes negative input, so -1 gives about -0.077 and pow does not see a
    // negative base. In the next piece 0.5 gives about 0.214.
    if (v <= 0.04045f)
        return v / 12.92f;
    if (v < 1.0f)
        return std::pow((v + 0.055f) / 1.055f, 2.4f);
    if (v == 1.0f)
        return 1.0f;
    // Values above 1 use the plain 2.2 power, so 2 gives about 4.59; it meets the sRGB piece at 1.
    return std::pow(v, 2.2f);
}

float MathLinearToGammaSpace(float v)
{
    // Negative input is cut to 0 here, while the opposite conversion keeps its sign, so negative
    // values do not survive a round trip.
    if (v <= 0.0f)
        return 0.0f;
    if (v <= 0.0031308f)
        return v * 12.92f;
    if (v < 1.0f)
        return 1.055f * std::pow(v, 0.41666667f) - 0.055f;
    if (v == 1.0f)
        return 1.0f;
    return std::pow(v, 0.45454547f);
}

// ---- Quaternion ----

Quaternionf MathNormalizedLerp(const Quaternionf& a, const Quaternionf& b, float t)
{
    Quaternionf r;
    // A quaternion and its negation are the same rotation. A negative dot product puts b in the
    // far hemisphere, so blending towards -b takes the shorter way round.
    if (Dot(a, b) < 0.0f)
        r = Quaternionf(a.x + (-b.x - a.x) * t, a.y + (-b.y - a.y) * t, a.z + (-b.z - a.z) * t, a.w + (-b.w - a.w) * t);
    else
        r = Quaternionf(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t);
    // For unit inputs and t from 0 to 1 the flip above keeps the dot product non-negative, so the
    // length is at least about 0.707 before the division.
    return r / Magnitude(r);
}

Quaternionf MathAxisHalfAngle(const Vector3f& axis, float halfAngle)
{
    const float length = Magnitude(axis);
    // Written as a negated comparison so that a NaN length also takes the identity path.
    if (!(length > 1e-6f))
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    const float s = std::sin(halfAngle);
    const float c = std::cos(halfAngle);
    // Dividing by the length here lets the axis have any usable size. Axis (0, 2, 0) with a half
    // angle of pi/4 gives about (0, 0.707, 0, 0.707), a quarter turn about y.
    return Quaternionf(axis.x * s / length, axis.y * s / length, axis.z * s / length, c);
}

void MathToAxisAngle(const Quaternionf& q, Vector3f& axis, float& angle)
{
    // The input need not be of unit length: w and the vector part are both divided by n below.
    const float n = Magnitude(q);
    if (n < 1e-5f)
    {
        angle = 0.0f;
        axis = Vector3f(1.0f, 0.0f, 0.0f);
        return;
    }
    // For a unit quaternion w is the cosine of half the angle, so a negative w gives an angle
    // above pi.
    const float x = q.w / n;
    angle = 2.0f * std::acos(x);
    // Near angle 0 the sine of the half angle vanishes and the division below would blow up, so a
    // fixed axis is returned with the tiny angle as computed.
    if (std::fabs(angle) <= 1e-6f)
    {
        axis = Vector3f(1.0f, 0.0f, 0.0f);
        return;
    }
    // sqrt(1 - x * x) is the sine of the half angle, which scales the vector part. For (0, 0,
    // 0.7071, 0.7071) the angle is pi/2 and the axis z is 0.7071 / 0.7071 = 1.
    axis = Vector3f(q.x, q.y, q.z) / n * (1.0f / std::sqrt(1.0f - x * x));
}

Quaternionf MathLookRotation(const Vector3f& forward, const Vector3f& up)
{
    Quaternionf result(0.0f, 0.0f, 0.0f, 1.0f);
    if (LookRotationToQuaternion(forward, up, result))
        return result;
    const float length = Magnitude(forward);
    // Reached when forward and up give no basis. A forward of usable length still has a direction,
    // so the turn from +z onto it is used and up is ignored; it is divided by its length to pass a
    // unit vector.
    if (length > 1e-5f)
    {
        Matrix3x3f m;
        FromToRotationToMatrix(Vector3f(0.0f, 0.0f, 1.0f), forward / length, m);
        Matrix3x3ToQuaternion(m, result);
        return result;
    }
    // The answer is a fresh identity, so it does not depend on what the failed attempt left in
    // result.
    LogString("Look rotation viewing vector is zero");
    return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

Matrix4x4f MathLookAt(const Vector3f& from, const Vector3f& to, const Vector3f& up)
{
    const Vector3f forward = to - from;
    Matrix3x3f rotation;
    rotation.SetIdentity();
    if (!LookRotationToMatrix(forward, up, rotation))
    {
        // Left as the identity, a camera looking straight down its up vector would look along +z.
        rotation.SetIdentity();
        const float length = Magnitude(forward);
        if (length > 1e-5f)
            FromToRotationToMatrix(Vector3f(0.0f, 0.0f, 1.0f), forward / length, rotation);
    }
    // The rotation fills the upper 3x3 part and the position goes into column 3, so the local
    // origin maps to `from`. This places an object in the world; it is not the inverse, a view
    // matrix.
    Matrix4x4f result;
    result.SetFromMatrix3x3(rotation);
    result.Get(0, 3) = from.x;
    result.Get(1, 3) = from.y;
    result.Get(2, 3) = from.z;
    result.Get(3, 3) = 1.0f;
    return result;
}

namespace
{
const float kMathPi = 3.1415927f;

// A NaN fails both comparisons and passes through unchanged.
float MathClamp01(float t) { return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t); }

// The work is done on the unsigned value, so a negative such as -5 counts as a number above 2^31
// and gives 0.
int32_t Mathf_ClosestPowerOfTwo(int32_t v) { return int32_t(MathClosestPowerOfTwo(uint32_t(v))); }
// v & (v - 1) clears the lowest set bit: 8 & 7 is 0, while 6 & 5 leaves 4. Zero has no bit to
// clear and also answers true.
bool Mathf_IsPowerOfTwo(int32_t v) { return (v & (v - 1)) == 0; }
int32_t Mathf_NextPowerOfTwo(int32_t v) { return int32_t(MathNextPowerOfTwo(uint32_t(v))); }
uint16_t Mathf_FloatToHalf(float v) { return MathFloatToHalf(v); }
float Mathf_HalfToFloat(uint16_t v) { return MathHalfToFloat(v); }
float Mathf_PerlinNoise(float x, float y) { return ScriptingPerlinNoise(x, y); }
float Mathf_GammaToLinearSpace(float v) { return MathGammaToLinearSpace(v); }
float Mathf_LinearToGammaSpace(float v) { return MathLinearToGammaSpace(v); }
void Mathf_INTERNAL_CALL_CorrelatedColorTemperatureToRGB(float kelvin, ColorRGBAf* out) { *out = CorrelatedColorTemperatureToRGB(kelvin); }

// The conjugate: scripts pass unit rotations, whose inverse it is.
void Quaternion_INTERNAL_CALL_Inverse(const Quaternionf* q, Quaternionf* out) { *out = Conjugate(*q); }
// With t = 1.5 this call stops at b, while the unclamped one runs on past it; the Slerp pairs
// differ in the same way.
void Quaternion_INTERNAL_CALL_Lerp(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* out) { *out = MathNormalizedLerp(*a, *b, MathClamp01(t)); }
void Quaternion_INTERNAL_CALL_LerpUnclamped(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* out) { *out = MathNormalizedLerp(*a, *b, t); }
void Quaternion_INTERNAL_CALL_Slerp(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* out) { *out = Slerp(*a, *b, MathClamp01(t)); }
void Quaternion_INTERNAL_CALL_SlerpUnclamped(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* out) { *out = Slerp(*a, *b, t); }
void Quaternion_INTERNAL_CALL_AxisAngle(const Vector3f* axis, float radians, Quaternionf* out) { *out = MathAxisHalfAngle(*axis, radians * 0.5f); }
// Degrees become radians and are then halved: 90 gives 0.25 * 2 * pi * 0.5, about 0.785.
void Quaternion_INTERNAL_CALL_AngleAxis(float degrees, const Vector3f* axis, Quaternionf* out) { *out = MathAxisHalfAngle(*axis, degrees / 360.0f * 2.0f * kMathPi * 0.5f); }
void Quaternion_INTERNAL_CALL_Internal_ToAxisAngleRad(const Quaternionf* q, Vector3f* axis, float* angle) { MathToAxisAngle(*q, *axis, *angle); }
// The axis order must stay the same as in Internal_ToEulerRad, or angles converted there and back
// would describe another rotation.
void Quaternion_INTERNAL_CALL_Internal_FromEulerRad(const Vector3f* euler, Quaternionf* out) { *out = EulerToQuaternion(*euler, kOrderZXY); }

void Quaternion_INTERNAL_CALL_Internal_ToEulerRad(const Quaternionf* q, Vector3f* out)
{
    // The conversion gets a unit quaternion; a length below 1e-5 is replaced by the identity
    // instead of being divided by.
    const float n = Magnitude(*q);
    const Quaternionf unit = n < 1e-5f ? Quaternionf(0.0f, 0.0f, 0.0f, 1.0f) : *q / n;
    *out = QuaternionToEuler(unit, kOrderZXY);
}

void Quaternion_INTERNAL_CALL_FromToRotation(const Vector3f* from, const Vector3f* to, Quaternionf* out) { *out = FromToRotationToQuaternion(*from, *to); }
void Quaternion_INTERNAL_CALL_LookRotation(const Vector3f* forward, const Vector3f* up, Quaternionf* out) { *out = MathLookRotation(*forward, *up); }

void Vector3_INTERNAL_CALL_Slerp(const Vector3f* a, const Vector3f* b, float t, Vector3f* out) { *out = Vector3Slerp(*a, *b, MathClamp01(t)); }
void Vector3_INTERNAL_CALL_SlerpUnclamped(const Vector3f* a, const Vector3f* b, float t, Vector3f* out) { *out = Vector3Slerp(*a, *b, t); }
void Vector3_INTERNAL_CALL_RotateTowards(const Vector3f* current, const Vector3f* target, float maxRadians, float maxMagnitude, Vector3f* out)
{
    *out = RotateTowards(*current, *target, maxRadians, maxMagnitude);
}
// The vectors are input and output at once: the script's own values are overwritten.
void Vector3_INTERNAL_CALL_Internal_OrthoNormalize2(Vector3f* a, Vector3f* b) { OrthoNormalize(*a, *b); }
void Vector3_INTERNAL_CALL_Internal_OrthoNormalize3(Vector3f* a, Vector3f* b, Vector3f* c) { OrthoNormalize(*a, *b, *c); }

void Matrix4x4_INTERNAL_CALL_TRS(const Vector3f* position, const Quaternionf* rotation, const Vector3f* scale, Matrix4x4f* out)
{
    out->SetTRS(*position, *rotation, *scale);
}
void Matrix4x4_INTERNAL_CALL_Perspective(float fov, float aspect, float zNear, float zFar, Matrix4x4f* out) { out->SetPerspective(fov, aspect, zNear, zFar); }
void Matrix4x4_INTERNAL_CALL_Ortho(float l, float r, float b, float t, float zNear, float zFar, Matrix4x4f* out) { out->SetOrtho(l, r, b, t, zNear, zFar); }
void Matrix4x4_INTERNAL_CALL_FrustumInternal(float l, float r, float b, float t, float zNear, float zFar, Matrix4x4f* out) { out->SetFrustum(l, r, b, t, zNear, zFar); }

void Matrix4x4_INTERNAL_CALL_LookAt(const Vector3f* from, const Vector3f* to, const Vector3f* up, Matrix4x4f* out)
{
    *out = MathLookAt(*from, *to, *up);
}

void Matrix4x4_INTERNAL_CALL_Inverse(const Matrix4x4f* m, Matrix4x4f* out)
{
    // Working on a local copy lets m and out name the same matrix. The success flag is dropped
    // here; a script that must know whether the inversion worked calls Invert.
    Matrix4x4f copy = *m;
    (void)copy.InvertGeneral(copy);
    *out = copy;
}
bool Matrix4x4_INTERNAL_CALL_Invert(const Matrix4x4f* m, Matrix4x4f* out) { return m->InvertGeneral(*out); }
void Matrix4x4_INTERNAL_CALL_Transpose(const Matrix4x4f* m, Matrix4x4f* out)
{
    // Transpose works in place and m is const, so the copy is what gets turned.
    Matrix4x4f copy = *m;
    copy.Transpose();
    *out = copy;
}
float Matrix4x4_INTERNAL_CALL_Determinant(const Matrix4x4f* m) { return m->GetDeterminant(); }
// The tolerance lets a matrix with small rounding errors still count as the identity.
bool Matrix4x4_get_isIdentity(const Matrix4x4f* self) { return self->IsIdentity(1e-5f); }
bool Matrix4x4_ValidTRS(const Matrix4x4f* self) { return self->ValidTRS(); }
void Matrix4x4_INTERNAL_get_lossyScale(const Matrix4x4f* self, Vector3f* out) { *out = GetLossyScale(*self); }
void Matrix4x4_INTERNAL_get_rotation(const Matrix4x4f* self, Quaternionf* out) { *out = self->GetRotation(); }
void Matrix4x4_INTERNAL_get_decomposeProjection(const Matrix4x4f* self, FrustumExtents* out) { *out = DecomposeProjection(*self); }

// The point test, faces included; the box-in-box test of AABB is a different question.
bool Bounds_INTERNAL_CALL_Internal_Contains(const AABB* box, const Vector3f* point) { return box->Contains(*point); }
float Bounds_INTERNAL_CALL_Internal_SqrDistance(const AABB* box, const Vector3f* point) { return SqrDistancePointAABB(*point, *box); }
void Bounds_INTERNAL_CALL_Internal_GetClosestPoint(const AABB* box, const Vector3f* point, Vector3f* out)
{
    // The helper also reports the squared distance, which this call drops; scripts get it from
    // Internal_SqrDistance.
    float sqrDistance = 0.0f;
    ClosestPointOnAABB(*point, *box, *out, sqrDistance);
}
bool Bounds_INTERNAL_CALL_Internal_IntersectRay(const Ray* ray, const AABB* box, float* distance) { return IntersectRayAABB(*ray, *box, *distance); }

// Builds both the script name and the function name from the same two words, so Mathf and
// IsPowerOfTwo select Mathf_IsPowerOfTwo. Renaming a function therefore changes the name scripts
// must use. The cast discards the signature, so the compiler cannot notice a mismatch with the
// managed declaration.
#define MATH_CALL(type, name) {"TovanEngine." #type "::" #name, reinterpret_cast<const void*>(type##_##name)}
// The table is passed on as a bare pointer without a count, so the null pair has to stay last.
const InternalCallEntry kMathCalls[] = {
    MATH_CALL(Mathf, ClosestPowerOfTwo),
    MATH_CALL(Mathf, IsPowerOfTwo),
    MATH_CALL(Mathf, NextPowerOfTwo),
    MATH_CALL(Mathf, FloatToHalf),
    MATH_CALL(Mathf, HalfToFloat),
    MATH_CALL(Mathf, PerlinNoise),
    MATH_CALL(Mathf, GammaToLinearSpace),
    MATH_CALL(Mathf, LinearToGammaSpace),
    MATH_CALL(Mathf, INTERNAL_CALL_CorrelatedColorTemperatureToRGB),
    MATH_CALL(Quaternion, INTERNAL_CALL_Inverse),
    MATH_CALL(Quaternion, INTERNAL_CALL_Lerp),
    MATH_CALL(Quaternion, INTERNAL_CALL_LerpUnclamped),
    MATH_CALL(Quaternion, INTERNAL_CALL_Slerp),
    MATH_CALL(Quaternion, INTERNAL_CALL_SlerpUnclamped),
    MATH_CALL(Quaternion, INTERNAL_CALL_AxisAngle),
    MATH_CALL(Quaternion, INTERNAL_CALL_AngleAxis),
    MATH_CALL(Quaternion, INTERNAL_CALL_Internal_ToAxisAngleRad),
    MATH_CALL(Quaternion, INTERNAL_CALL_Internal_FromEulerRad),
    MATH_CALL(Quaternion, INTERNAL_CALL_Internal_ToEulerRad),
    MATH_CALL(Quaternion, INTERNAL_CALL_FromToRotation),
    MATH_CALL(Quaternion, INTERNAL_CALL_LookRotation),
    MATH_CALL(Vector3, INTERNAL_CALL_Slerp),
    MATH_CALL(Vector3, INTERNAL_CALL_SlerpUnclamped),
    MATH_CALL(Vector3, INTERNAL_CALL_RotateTowards),
    MATH_CALL(Vector3, INTERNAL_CALL_Internal_OrthoNormalize2),
    MATH_CALL(Vector3, INTERNAL_CALL_Internal_OrthoNormalize3),
    MATH_CALL(Matrix4x4, INTERNAL_CALL_TRS),
    MATH_CALL(Matrix4x4, INTERNAL_CALL_Perspective),
    MATH_CALL(Matrix4x4, INTERNAL_CALL_Ortho),
    MATH_CALL(Matrix4x4, INTERNAL_CALL_FrustumInternal),
    MATH_CALL(Matrix4x4, INTERNAL_CALL_LookAt),
    MATH_CALL(Matrix4x4, INTERNAL_CALL_Inverse),
    MATH_CALL(Matrix4x4, INTERNAL_CALL_Invert),
    MATH_CALL(Matrix4x4, INTERNAL_CALL_Transpose),
    MATH_CALL(Matrix4x4, INTERNAL_CALL_Determinant),
    MATH_CALL(Matrix4x4, get_isIdentity),
    MATH_CALL(Matrix4x4, ValidTRS),
    MATH_CALL(Matrix4x4, INTERNAL_get_lossyScale),
    MATH_CALL(Matrix4x4, INTERNAL_get_rotation),
    MATH_CALL(Matrix4x4, INTERNAL_get_decomposeProjection),
    MATH_CALL(Bounds, INTERNAL_CALL_Internal_Contains),
    MATH_CALL(Bounds, INTERNAL_CALL_Internal_SqrDistance),
    MATH_CALL(Bounds, INTERNAL_CALL_Internal_GetClosestPoint),
    MATH_CALL(Bounds, INTERNAL_CALL_Internal_IntersectRay),
    {nullptr, nullptr},
};
#undef MATH_CALL
}

// Gives access to a table that is otherwise private to this source file.
const InternalCallEntry* GetMathInternalCalls()
{
    return kMathCalls;
}

void RegisterMathBindings()
{
    // The curve calls share the math block.
    RegisterInternalCallBlock(kMathCalls);
    RegisterInternalCallBlock(GetAnimationCurveInternalCalls());
    ReleaseScriptAnimationCurvesAtShutdown();
}
