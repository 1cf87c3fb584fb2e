#pragma once
// A rotation curve in its lossy stored form: key times as delta-coded hundredths of a second,
// values as packed quaternions and slopes as 6-bit floats. Clips marked compressed store their
// rotation curves this way and unpack them when read.
#include <cstdint>
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Transfer/PackedBitVector.h"

struct CompressedAnimationCurve
{
    core::string m_Path;
    PackedBitVectorInt m_Times;
    PackedBitVectorQuat m_Values;
    PackedBitVectorFloat m_Slopes;
    int32_t m_PreInfinity = 0;
    int32_t m_PostInfinity = 0;

    static constexpr uint64_t kMinStoredSize = 48;
    DECLARE_SERIALIZE_NO_PPTR(CompressedAnimationCurve)
};

// Packs the keys of `curve` (path given separately, as curves keep it beside their keys).
// Times are stored relative to min(0, first key time), so negative times come back shifted.
void CompressQuatCurve(CompressedAnimationCurve& out, const AnimationCurveQuat& curve, const core::string& path);
// Rebuilds the keys. A record whose value count differs from its key count, whose slope count
// is neither 4 nor 8 floats per key, or whose packed data does not hold its items is refused
// with one error; `curve` is then left without keys and the answer is false.
[[nodiscard]] bool DecompressQuatCurve(const CompressedAnimationCurve& in, AnimationCurveQuat& curve, core::string& path);
