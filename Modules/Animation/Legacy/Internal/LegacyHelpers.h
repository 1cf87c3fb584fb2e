#pragma once
// Small helpers the legacy Animation component's files share.
#include <cmath>
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Modules/Animation/Bindings/CurveKeyTable.h"
#include "Modules/Animation/Legacy/LegacyAnimationClock.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Objects/IdMap.h"

namespace legacy
{
// 0 for 0, 1 above it, -1 otherwise (NaN included).
inline int32_t SignOf(float x)
{
    if (x == 0.0f)
        return 0;
    return x > 0.0f ? 1 : -1;
}

// A sum of weighted quaternions too short to have a direction means no rotation.
inline Quaternionf NormalizedOrIdentity(const Quaternionf& q)
{
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (length < 0.00001f)
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    return Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
}

// The key of a float or object-reference curve of a clip: its path, class, attribute and script.
template<class ClipCurve>
CurveKey ClipCurveKey(const ClipCurve& curve)
{
    CurveKey key;
    key.path = curve.path.c_str();
    key.type = curve.classID;
    key.attribute = curve.attribute.c_str();
    key.script = curve.script.GetInstanceID() != kInstanceIDNone ? DereferenceInstanceID(curve.script.GetInstanceID()) : nullptr;
    key.ComputeHash();
    return key;
}

// Curves without keys, or with a first or last key at a time that is not finite, are never
// sampled.
template<class Curve>
bool HasFiniteKeyRange(const Curve& curve)
{
    if (curve.GetKeyCount() == 0)
        return false;
    float first = 0.0f;
    float last = 0.0f;
    curve.GetRange(first, last);
    return std::isfinite(first) && std::isfinite(last);
}

// Per-state scratch that lives on the stack for the usual counts.
const size_t kStackStates = 64;

template<class T>
class StateScratch
{
public:
    explicit StateScratch(size_t count) : m_Heap(kMemTempAlloc)
    {
        if (count > kStackStates)
        {
            m_Heap.resize_initialized(count, T());
            m_Data = m_Heap.data();
        }
        else
            m_Data = m_Stack;
    }
    T& operator[](size_t i) { return m_Data[i]; }
    T* data() { return m_Data; }

private:
    T m_Stack[kStackStates];
    dynamic_array<T> m_Heap;
    T* m_Data;
};
}
