#pragma once
// A sprite renderer's slicing and tiling state, sent to its game object's components whenever its
// geometry is rebuilt, and as a box or polygon collider stores it. World units; the stored
// threshold comes before the draw mode in the stream but after it in memory.
#include <cstdint>
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Transfer/SerializeMacros.h"

struct SpriteTilingProperty
{
    Vector4f border = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    Vector2f pivot = Vector2f(0.0f, 0.0f);
    Vector2f oldSize = Vector2f(0.0f, 0.0f);
    Vector2f newSize = Vector2f(0.0f, 0.0f);
    int32_t drawMode = 0;
    bool adaptiveTiling = false;
    float adaptiveTilingThreshold = 0.0f;

    DECLARE_SERIALIZE(SpriteTilingProperty)
};

// Equal when the ten floats of the vectors are equal (a non-number never is), the draw mode and
// the adaptive switch match and the thresholds differ by at most 1e-6: the colliders rebuild on
// a difference.
bool operator==(const SpriteTilingProperty& a, const SpriteTilingProperty& b);
inline bool operator!=(const SpriteTilingProperty& a, const SpriteTilingProperty& b) { return !(a == b); }

template<class TransferFunction>
void SpriteTilingProperty::Transfer(TransferFunction& transfer)
{
    const TransferMetaFlags kVectorMetaFlag = 0x200000;
    transfer.Transfer(border, "border", kVectorMetaFlag);
    transfer.Transfer(pivot, "pivot", kVectorMetaFlag);
    transfer.Transfer(oldSize, "oldSize", kVectorMetaFlag);
    transfer.Transfer(newSize, "newSize", kVectorMetaFlag);
    TRANSFER(adaptiveTilingThreshold);
    TRANSFER(drawMode);
    transfer.Transfer(adaptiveTiling, "adaptiveTiling", kAlignBytesFlag);
}
