// The script class Random: every call draws from the one process-wide generator of the main
// thread, so a script's sequence is reproducible from InitState alone.
#include <cmath>
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Mono/Bindings/CoreInternalCalls.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"

namespace
{
// Turns raw draws from the shared generator into ranges, directions, points and rotations for
// scripts. Most shapes are built on RangeDraw, which uses one draw per call. The number and order
// of draws are part of the result: adding, removing or swapping one changes all values that a
// seeded script sees afterwards. That is why draws are stored in separate statements, as C++ does
// not fix the order of function arguments.
const float kTwoPi = 6.2831855f;

// One fresh draw u, mixed as min·u + (1 − u)·max (so min and max are both reachable).
float RangeDraw(float min, float max)
{
    // The mix runs backwards, from max at u = 0 to min at u = 1: for 0 to 10, u = 0.25 gives 7.5.
    float u = ScriptingRandomGetValue();
    return min * u + (1.0f - u) * max;
}

// Equal slices of a sphere's height have equal surface area, so an even z and an even angle spread
// the points evenly.
Vector3f OnUnitSphere()
{
    float z = RangeDraw(-1.0f, 1.0f);
    float angle = RangeDraw(0.0f, kTwoPi);
    // The radius of the circle at height z, which makes the length 1: z = 0.6 gives r = 0.8.
    float r = std::sqrt(1.0f - z * z);
    return Vector3f{std::cos(angle) * r, std::sin(angle) * r, z};
}

// A quaternion and its negation are the same rotation; flipping the sign picks the form whose w is
// not negative.
Quaternionf NegatedWhenWNegative(Quaternionf q)
{
    if (q.w < 0.0f)
        q = Quaternionf{-q.x, -q.y, -q.z, -q.w};
    return q;
}

void Random_InitState(int32_t seed) { ScriptingRandomInitState(seed); }
int32_t Random_get_seed() { return ScriptingRandomGetSeed(); }
void Random_INTERNAL_get_state(RandomState* out) { *out = GetScriptingRandom(); }
// Overwrites the whole generator, so a state saved earlier replays the same sequence from that
// point.
void Random_INTERNAL_set_state(const RandomState* value) { GetScriptingRandom() = *value; }
float Random_get_value() { return ScriptingRandomGetValue(); }
float Random_Range(float min, float max) { return RangeDraw(min, max); }

int32_t Random_RandomRangeInt(int32_t min, int32_t max)
{
    // Equal bounds draw nothing, so the sequence after them is unchanged.
    if (min == max)
        return min;
    uint32_t n = RandomNext(GetScriptingRandom());
    // min can be returned and max cannot: 5 to 10 gives 5 to 9. The subtraction is unsigned
    // because a span such as -2^31 to 2^31 - 1 does not fit a signed int.
    if (min < max)
        return int32_t(uint32_t(min) + n % (uint32_t(max) - uint32_t(min)));
    // Reversed bounds count down from min, with max still left out: 10 to 5 gives 10 down to 6.
    return int32_t(uint32_t(min) - n % (uint32_t(min) - uint32_t(max)));
}

void Random_INTERNAL_get_onUnitSphere(Vector3f* out) { *out = OnUnitSphere(); }

void Random_INTERNAL_get_insideUnitSphere(Vector3f* out)
{
    Vector3f point = OnUnitSphere();
    // Volume grows with the cube of the radius, so the cube root keeps points from crowding the
    // centre: 0.5 gives a radius of about 0.79.
    float scale = std::pow(ScriptingRandomGetValue(), 0.33333334f);
    *out = Vector3f{point.x * scale, point.y * scale, point.z * scale};
}

void Random_GetRandomUnitCircle(Vector2f* out)
{
    float angle = RangeDraw(0.0f, kTwoPi);
    // Area grows with the square of the radius, hence the square root: 0.25 gives 0.5.
    float r = std::sqrt(RangeDraw(0.0f, 1.0f));
    *out = Vector2f{std::cos(angle) * r, std::sin(angle) * r};
}

void Random_INTERNAL_get_rotation(Quaternionf* out)
{
    Quaternionf q;
    // Four even draws fill a cube, so after the division directions towards its corners come up
    // more often. get_rotationUniform avoids this bias.
    q.x = RangeDraw(-1.0f, 1.0f);
    q.y = RangeDraw(-1.0f, 1.0f);
    q.z = RangeDraw(-1.0f, 1.0f);
    q.w = RangeDraw(-1.0f, 1.0f);
    float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // A nearly zero vector has no usable direction, so the identity is returned instead of
    // dividing by it.
    if (length < 1e-5f)
    {
        *out = Quaternionf{0.0f, 0.0f, 0.0f, 1.0f};
        return;
    }
    *out = NegatedWhenWNegative(Quaternionf{q.x / length, q.y / length, q.z / length, q.w / length});
}

void Random_INTERNAL_get_rotationUniform(Quaternionf* out)
{
    float s = RangeDraw(0.0f, 1.0f);
    float a1 = RangeDraw(0.0f, kTwoPi);
    float a2 = RangeDraw(0.0f, kTwoPi);
    // p * p + q * q is 1, so the result has unit length without a division: s = 0.36 gives p = 0.8
    // and q = 0.6.
    float p = std::sqrt(1.0f - s);
    float q = std::sqrt(s);
    *out = NegatedWhenWNegative(Quaternionf{p * std::sin(a1), p * std::cos(a1), q * std::sin(a2), q * std::cos(a2)});
}

#define RANDOM_CALL(name, function) { "TovanEngine.Random::" name, reinterpret_cast<const void*>(function) }
// set_seed shares Random_InitState, so assigning the seed restarts the sequence just as InitState
// does.
const InternalCallEntry kRandomCalls[] = {
    RANDOM_CALL("InitState", Random_InitState),
    RANDOM_CALL("get_seed", Random_get_seed),
    RANDOM_CALL("set_seed", Random_InitState),
    RANDOM_CALL("INTERNAL_get_state", Random_INTERNAL_get_state),
    RANDOM_CALL("INTERNAL_set_state", Random_INTERNAL_set_state),
    RANDOM_CALL("Range", Random_Range),
    RANDOM_CALL("RandomRangeInt", Random_RandomRangeInt),
    RANDOM_CALL("get_value", Random_get_value),
    RANDOM_CALL("INTERNAL_get_insideUnitSphere", Random_INTERNAL_get_insideUnitSphere),
    RANDOM_CALL("GetRandomUnitCircle", Random_GetRandomUnitCircle),
    RANDOM_CALL("INTERNAL_get_onUnitSphere", Random_INTERNAL_get_onUnitSphere),
    RANDOM_CALL("INTERNAL_get_rotation", Random_INTERNAL_get_rotation),
    RANDOM_CALL("INTERNAL_get_rotationUniform", Random_INTERNAL_get_rotationUniform),
    { nullptr, nullptr },
};
#undef RANDOM_CALL
}

void RegisterRandomBindings()
{
    RegisterInternalCallBlock(kRandomCalls);
}
