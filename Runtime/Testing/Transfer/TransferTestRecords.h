#pragma once
// Value records for the transfer tests: one the streamed kinds copy whole, one they must visit
// field by field.
#include "Runtime/Transfer/SerializeMacros.h"

namespace transfertests
{
struct Point3
{
    float x, y, z;
    DECLARE_SERIALIZE_BLITTABLE(Point3)
    bool operator==(const Point3& o) const { return x == o.x && y == o.y && z == o.z; }
};
template<class TransferFunction>
void Point3::Transfer(TransferFunction& transfer)
{
    TRANSFER(x);
    TRANSFER(y);
    TRANSFER(z);
}

// A record with padding in memory, so it must go field by field.
struct Keyframe
{
    uint8_t tangentMode;
    float time;
    float value;
    DECLARE_SERIALIZE_NO_PPTR(Keyframe)
    bool operator==(const Keyframe& o) const { return tangentMode == o.tangentMode && time == o.time && value == o.value; }
};
template<class TransferFunction>
void Keyframe::Transfer(TransferFunction& transfer)
{
    TRANSFER_WITH_FLAGS(tangentMode, kAlignBytesFlag);
    TRANSFER(time);
    TRANSFER(value);
}

// The common-string pool and the registries, once per process.
void EnsureTransferTestEnvironment();
}
