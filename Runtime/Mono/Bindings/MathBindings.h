#pragma once
// The math and curve binding block: the script value types' math calls and the AnimationCurve
// calls, registered together. The routines the calls compute themselves are exposed for tests.
#include <cstdint>

struct InternalCallEntry;
struct Matrix4x4f;
struct Quaternionf;
struct Vector3f;

void RegisterMathBindings();
// Null-terminated call tables of the block (the math calls, then the curve calls).
const InternalCallEntry* GetMathInternalCalls();
const InternalCallEntry* GetAnimationCurveInternalCalls();

// On the unsigned 32-bit value: the smallest power of two not below v (0 gives 0), and the
// nearer of the two powers around v, the larger one on a tie.
uint32_t MathNextPowerOfTwo(uint32_t v);
uint32_t MathClosestPowerOfTwo(uint32_t v);
// Half floats through the start-time exponent table: nearest, ties up, NaN stays NaN.
uint16_t MathFloatToHalf(float f);
float MathHalfToFloat(uint16_t h);
// The sRGB curves; exactly 1 at 1, pure power curves above 1.
float MathGammaToLinearSpace(float v);
float MathLinearToGammaSpace(float v);
// Component lerp towards b (or -b in the other hemisphere), divided by its length.
Quaternionf MathNormalizedLerp(const Quaternionf& a, const Quaternionf& b, float t);
// The rotation by twice halfAngle about axis; an axis of length 1e-6 or less gives the identity.
Quaternionf MathAxisHalfAngle(const Vector3f& axis, float halfAngle);
// Angle 0 about (1, 0, 0) for a near-zero or identity rotation.
void MathToAxisAngle(const Quaternionf& q, Vector3f& axis, float& angle);
// Logs "Look rotation viewing vector is zero" and answers the identity for a zero forward.
Quaternionf MathLookRotation(const Vector3f& forward, const Vector3f& up);
// The matrix at `from` whose z axis looks at `to`. A direction along up is no basis: the turn
// from +z onto it, as the look rotation takes it; a zero direction keeps the identity rotation.
Matrix4x4f MathLookAt(const Vector3f& from, const Vector3f& to, const Vector3f& up);
