#pragma once
// What the legacy particle components share: the particle record, the emitter's particle array,
// the per-update record the emitter hands its companions and the module's xorshift generator.
// Main thread only.
#include <cstdint>
#include <type_traits>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Geometry/MinMaxAABB.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Math/Vector3f.h"

// An emitter never holds more (four vertices each stay within one 16-bit-indexed buffer).
constexpr int32_t kMaxLegacyParticles = 16250;
constexpr float kLegacyParticleEnergyLimit = 1e20f;
// Frames shorter than this neither emit nor age particles.
constexpr float kLegacyParticleMinDeltaTime = 0.0001f;
constexpr float kLegacyPi = 3.1415927f;
constexpr float kLegacyTwoPi = 6.2831855f;

// Named apart from the particle system's own particle record: two classes of one name in one program
// share whichever inline members the linker keeps.
struct LegacyParticle
{
    Vector3f position;
    Vector3f velocity;
    float size;
    float rotation;         // radians
    float angularVelocity;  // radians per second
    float energy;           // seconds of life left; alive while above 0
    float startEnergy;
    ColorRGBA32 color;
};
static_assert(sizeof(LegacyParticle) == 48, "the renderer copies and sorts 48-byte records");

// Growth appends particles whose every byte is zero.
using ParticleArray = dynamic_array<LegacyParticle>;

class SafeBinaryRead;
// The type-tree driven reader, which upgrades old stored layouts.
template<class TransferFunction>
constexpr bool kIsSafeReadKind = std::is_same_v<TransferFunction, SafeBinaryRead>;

// The invalid box: minimum +infinity, maximum -infinity, so the first point sets both corners.
MinMaxAABB MakeInvalidMinMaxAABB();

struct EmitterParticleInfo
{
    MinMaxAABB aabb = MakeInvalidMinMaxAABB();
    float maxSize = 0.0f;
    float maxParticleSize = 0.0f;
    float maxEnergy = 0.0f;
    bool useWorldSpace = false;
    bool hadEverEmitted = false;
    bool isEmitting = false;
};

// The engine's xorshift-128 with the module's own float draw. The order and number of draws are
// part of the behaviour: the same scene with the same frame times replays the same particles.
class LegacyRand : public RandomState
{
public:
    explicit LegacyRand(uint32_t seed = 0) { SetSeed(seed); }
    void SetSeed(uint32_t seed) { InitState(*this, seed); }
    uint32_t Get() { return RandomNext(*this); }
    // 0..1 with both ends reachable.
    float GetFloat() { return float(Get() & 0x7FFFFFu) * (1.0f / 8388607.0f); }
    // One raw draw taken modulo n (n above 0).
    uint32_t GetIndexBelow(uint32_t n) { return Get() % n; }
};

// The module's generators and their seeds; re-seeded after every integrated scene load.
LegacyRand& GetEmissionRand();   // seed 5
LegacyRand& GetEllipsoidRand();  // seed 3
LegacyRand& GetMeshRand();       // seed 4
LegacyRand& GetAnimatorRand();   // seed 2
void ReseedEmissionRandom();
void ReseedEllipsoidRandom();
void ReseedMeshRandom();
void ReseedAnimatorRandom();

// A finite value, else 0: stored or scripted settings never carry NaN or infinity into counts.
inline float FiniteOrZero(float value) { return __builtin_isfinite(value) ? value : 0.0f; }
// A float clamped into [lo, hi] before it is truncated to an integer; NaN gives lo.
inline int64_t TruncateClamped(float value, float lo, float hi)
{
    if (!(value >= lo))
        return int64_t(lo);
    if (value > hi)
        return int64_t(hi);
    return int64_t(value);
}

// m · v for a 3 × 3 matrix stored column by column.
inline Vector3f RotateVector(const Matrix3x3f& m, const Vector3f& v)
{
    return Vector3f(m[0] * v.x + m[3] * v.y + m[6] * v.z, m[1] * v.x + m[4] * v.y + m[7] * v.z, m[2] * v.x + m[5] * v.y + m[8] * v.z);
}
