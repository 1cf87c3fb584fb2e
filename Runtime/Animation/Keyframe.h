#pragma once
// One key of a curve: a time in seconds, the value there, and the slopes arriving at and leaving
// the key (value units per second). The value is a float, a Vector3f or a Quaternionf; every
// algorithm works on its channels, the consecutive floats of the value. Stored under "Keyframe",
// version 2.
#include <cstdint>
#include <type_traits>
#include "Runtime/Core/Utilities/SerializeDeclarations.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Transfer/TransferFlags.h"

template<class T> struct KeyValueChannels;
template<> struct KeyValueChannels<float> { static constexpr int kCount = 1; };
template<> struct KeyValueChannels<Vector3f> { static constexpr int kCount = 3; };
template<> struct KeyValueChannels<Quaternionf> { static constexpr int kCount = 4; };

namespace key_value
{
template<class T> constexpr int ChannelCount() { return KeyValueChannels<T>::kCount; }
template<class T> float* Channels(T& v) { return reinterpret_cast<float*>(&v); }
template<class T> const float* Channels(const T& v) { return reinterpret_cast<const float*>(&v); }
// All channels zero (a default Quaternionf is the identity, not zero).
template<class T> T Zero()
{
    T v;
    for (int i = 0; i < ChannelCount<T>(); ++i)
        Channels(v)[i] = 0.0f;
    return v;
}
// Stored type trees mark vector and rotation key values with this node flag.
constexpr TransferMetaFlags kCompoundKeyValueFlag = 1u << 21;
}

template<class T>
struct KeyframeTpl
{
    float time = 0.0f;
    T value = key_value::Zero<T>();
    T inSlope = key_value::Zero<T>();
    T outSlope = key_value::Zero<T>();

    KeyframeTpl() = default;
    // A key at `t` with value `v` and flat slopes.
    KeyframeTpl(float t, const T& v) : time(t), value(v) {}

    bool operator==(const KeyframeTpl& k) const { return time == k.time && value == k.value && inSlope == k.inSlope && outSlope == k.outSlope; }

    DECLARE_SERIALIZE_BLITTABLE(Keyframe)
};
typedef KeyframeTpl<float> Keyframe;
static_assert(sizeof(Keyframe) == 16, "keys are read and written as one block");
static_assert(sizeof(KeyframeTpl<Vector3f>) == 40, "keys are read and written as one block");
static_assert(sizeof(KeyframeTpl<Quaternionf>) == 52, "keys are read and written as one block");

template<class T>
template<class TransferFunction>
void KeyframeTpl<T>::Transfer(TransferFunction& transfer)
{
    const TransferMetaFlags valueFlags = std::is_same_v<T, float> ? kNoTransferFlags : key_value::kCompoundKeyValueFlag;
    transfer.SetVersion(2);
    TRANSFER(time);
    transfer.Transfer(value, "value", valueFlags);
    transfer.Transfer(inSlope, "inSlope", valueFlags);
    transfer.Transfer(outSlope, "outSlope", valueFlags);
}
