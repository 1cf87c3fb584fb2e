#pragma once
// Which block and which slot hold a transform's values. Systems and jobs keep this pair to read
// (or, on the main thread, write) a transform without touching the Transform object.
#include <cstdint>

struct TransformHierarchy;
struct Vector3f;
struct Quaternionf;

struct TransformAccess
{
    TransformHierarchy* hierarchy;
    uint32_t index;

    static constexpr TransformAccess Null() { return TransformAccess{nullptr, 0xFFFFFFFFu}; }
    bool IsNull() const { return hierarchy == nullptr; }
    bool operator==(const TransformAccess& o) const { return hierarchy == o.hierarchy && index == o.index; }

    // A world position and rotation rewritten in the space below this transform (the space its
    // children's local values live in).
    void InverseTransformPositionAndRotation(Vector3f& position, Quaternionf& rotation) const;
};
