/*
 * Turns the keys of a rotation curve into three packed vectors and back. Packing cuts times to
 * whole hundredths of a second and keeps the differences between neighbours, while values and
 * slopes are laid out as flat runs of four floats per key. Unpacking checks the item counts
 * against each other before sizing its scratch arrays from them, then sums the differences back
 * into times. Both directions share one slope layout, and the slope count alone tells the reader
 * whether out-slopes were stored.
 */
#include "Runtime/Animation/CompressedAnimationCurve.h"
#include <cmath>
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
const float kTimeQuantaPerSecond = 100.0f;
// Applied in double precision: 33 * 0.01f rounds to 0.32999998f, while 33 * 0.01 gives 0.33f.
const double kSecondsPerTimeQuantum = 0.01;
const int kSlopeBitSize = 6;
const uint32_t kFloatsPerQuaternion = 4;

// Time in hundredths of a second past `origin`; out-of-range and NaN values are pinned so that
// the conversion stays defined.
uint32_t QuantiseTime(float time, float origin)
{
    float quanta = (time - origin) * kTimeQuantaPerSecond;
    // The negated test also catches NaN, which fails every ordered comparison.
    if (!(quanta > 0.0f))
        return 0;
    // As a float this constant is 2^32, the first value a uint32_t cannot hold.
    if (quanta >= 4294967295.0f)
        return 0xFFFFFFFFu;
    // The cast drops the fraction: 0.337 s past the origin is 33.7 quanta, stored as 33 and read
    // back as 0.33 s.
    return uint32_t(quanta);
}

bool HasNaN(const Quaternionf& q)
{
    return std::isnan(q.x) || std::isnan(q.y) || std::isnan(q.z) || std::isnan(q.w);
}

void StoreQuaternion(float* out, const Quaternionf& q)
{
    out[0] = q.x;
    out[1] = q.y;
    out[2] = q.z;
    out[3] = q.w;
}

Quaternionf LoadQuaternion(const float* in)
{
    return Quaternionf(in[0], in[1], in[2], in[3]);
}
}

void CompressQuatCurve(CompressedAnimationCurve& out, const AnimationCurveQuat& curve, const core::string& path)
{
    const uint32_t keyCount = uint32_t(curve.GetKeyCount());
    // fmin passes over a NaN operand, so a key with a NaN time does not spoil the origin.
    float origin = 0.0f;
    for (uint32_t k = 0; k < keyCount; ++k)
        origin = std::fmin(origin, curve.GetKey(int(k)).time);

    dynamic_array<uint32_t> times(kMemTempAlloc);
    dynamic_array<float> values(kMemTempAlloc);
    // In-slopes of every key, then out-slopes; the second half is kept only when an in-slope
    // holds a NaN (a stepped key), since otherwise the two sides are taken as equal.
    dynamic_array<float> slopes(kMemTempAlloc);
    times.resize_uninitialized(keyCount);
    values.resize_uninitialized(size_t(keyCount) * kFloatsPerQuaternion);
    // Room for both halves is taken up front, since the need for the second is known only after
    // the last key. With two keys, in-slopes fill floats 0 to 7 and out-slopes 8 to 15.
    slopes.resize_uninitialized(size_t(keyCount) * kFloatsPerQuaternion * 2);
    bool inSlopeHasNaN = false;
    uint32_t previous = 0;
    for (uint32_t k = 0; k < keyCount; ++k)
    {
        const KeyframeTpl<Quaternionf>& key = curve.GetKey(int(k));
        const uint32_t quanta = QuantiseTime(key.time, origin);
        // Keys at -0.5, 0 and 1 s have origin -0.5, quanta 0, 50, 150 and differences 0, 50, 100.
        // A key earlier than its predecessor wraps in unsigned arithmetic, and the reader's sum
        // wraps back to the same quanta.
        times[k] = quanta - previous;
        previous = quanta;
        StoreQuaternion(&values[size_t(k) * 4], key.value);
        StoreQuaternion(&slopes[size_t(k) * 4], key.inSlope);
        StoreQuaternion(&slopes[(size_t(keyCount) + k) * 4], key.outSlope);
        inSlopeHasNaN = inSlopeHasNaN || HasNaN(key.inSlope);
    }
    // A single stepped key keeps the out-slopes of the whole curve, so the count is exactly four
    // or eight floats per key.
    const uint32_t slopeCount = keyCount * kFloatsPerQuaternion * (inSlopeHasNaN ? 2 : 1);

    out.m_Times.Pack(times.data(), keyCount);
    out.m_Values.Pack(values.data(), keyCount);
    out.m_Slopes.Pack(slopes.data(), slopeCount, slopeCount * sizeof(float), slopeCount != 0 ? 1 : 0, kSlopeBitSize, false);
    out.m_PreInfinity = curve.GetPreInfinityCode();
    out.m_PostInfinity = curve.GetPostInfinityCode();
    out.m_Path = path;
}

namespace
{
// The three vectors must describe the same keys, and each must hold its items, before anything
// is sized by the key count: the values (32 bits each) bound it by the stored bytes.
bool IsConsistentRecord(const CompressedAnimationCurve& in)
{
    // The counts are widened to 64 bits so that the products below cannot wrap: 0x40000000 keys
    // times 4 would be 0 in 32 bits and would match an empty slope vector.
    const uint64_t keyCount = in.m_Times.m_NumItems;
    const uint64_t slopeCount = in.m_Slopes.m_NumItems;
    if (in.m_Values.m_NumItems != keyCount || (slopeCount != keyCount * 4 && slopeCount != keyCount * 8))
    {
        ErrorStringFormat("Compressed rotation curve '%s' is damaged: %llu key times, %u values and %llu slopes do not match.",
            in.m_Path.c_str(), (unsigned long long)keyCount, in.m_Values.m_NumItems, (unsigned long long)slopeCount);
        return false;
    }
    if (!in.m_Times.IsUsable() || !in.m_Values.IsUsable() || !in.m_Slopes.IsUsable())
    {
        ErrorStringFormat("Compressed rotation curve '%s' is damaged: its packed data does not hold its %llu keys.",
            in.m_Path.c_str(), (unsigned long long)keyCount);
        return false;
    }
    return true;
}
}

bool DecompressQuatCurve(const CompressedAnimationCurve& in, AnimationCurveQuat& curve, core::string& path)
{
    AnimationCurveQuat::Keyframes& keys = curve.GetKeys();
    // Keys are cleared and path and infinity codes set before the check, so a refused record still
    // gives its path but no keys from an earlier use.
    keys.clear();
    path = in.m_Path;
    curve.SetInfinityCodes(in.m_PreInfinity, in.m_PostInfinity);
    if (!IsConsistentRecord(in))
        return false;

    const uint32_t keyCount = in.m_Times.m_NumItems;
    const uint32_t slopeCount = in.m_Slopes.m_NumItems;
    dynamic_array<uint32_t> times(kMemTempAlloc);
    dynamic_array<float> values(kMemTempAlloc);
    dynamic_array<float> slopes(kMemTempAlloc);
    times.resize_uninitialized(keyCount);
    values.resize_uninitialized(size_t(keyCount) * kFloatsPerQuaternion);
    slopes.resize_uninitialized(slopeCount);
    bool unpacked = in.m_Times.Unpack(times.data()) && in.m_Values.Unpack(values.data());
    if (unpacked && slopeCount != 0)
        unpacked = in.m_Slopes.Unpack(slopes.data(), slopeCount, slopeCount * sizeof(float), 0, 1);
    if (!unpacked)
    {
        ErrorStringFormat("Compressed rotation curve '%s' is damaged: its packed data cannot be unpacked.", in.m_Path.c_str());
        return false;
    }

    // With no keys this is true as well, but then the loop below does not run.
    const bool separateOutSlopes = slopeCount == keyCount * 8;
    keys.resize(keyCount);
    uint32_t sum = 0;
    for (uint32_t k = 0; k < keyCount; ++k)
    {
        sum += times[k];
        KeyframeTpl<Quaternionf>& key = keys[k];
        key.time = float(double(sum) * kSecondsPerTimeQuantum);
        key.value = LoadQuaternion(&values[size_t(k) * 4]);
        key.inSlope = LoadQuaternion(&slopes[size_t(k) * 4]);
        key.outSlope = separateOutSlopes ? LoadQuaternion(&slopes[(size_t(keyCount) + k) * 4]) : key.inSlope;
    }
    // The keys were written directly through the reference from GetKeys, so anything the curve has
    // cached from earlier keys must be dropped.
    curve.InvalidateCache();
    return true;
}
