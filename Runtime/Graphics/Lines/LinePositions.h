#pragma once
// The points of a line renderer, shared by reference count with the geometry jobs that read them
// and copied on write by the same rule as the line's parameters.
#include <atomic>
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Vector3f.h"

struct LinePositions
{
    MemLabelIdentifier memLabel;
    std::atomic<int32_t> refCount;
    dynamic_array<Vector3f> points;

    // Empty, count 1.
    static LinePositions* Create(MemLabelIdentifier label);
    LinePositions* Retain();
    void Release();

private:
    explicit LinePositions(MemLabelIdentifier label);
};

// The holder's block made writable (see MakeUniqueLineParameters). False, with the block left as
// it was, when the copy's storage could not be obtained.
[[nodiscard]] bool MakeUniqueLinePositions(LinePositions*& block);
