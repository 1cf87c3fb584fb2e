#pragma once
// The geometry and image layout of a billboard asset, in one reference-counted record that render
// nodes and the draw routines' fill jobs hold while they read it. The asset writes only a record
// it holds alone (MakeUniqueBillboardData copies a shared one first), so a reader's record never
// changes under it; whoever drops the last reference frees it, on any thread.
#include <atomic>
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector4f.h"

// More vertices than 16-bit indices address cannot be drawn in one instance.
const uint32_t kMaxBillboardVertices = 65535;

struct SharedBillboardData
{
    MemLabelIdentifier memLabel;
    std::atomic<int32_t> refCount;
    float width = 0.0f;
    float height = 0.0f;
    float bottom = 0.0f;
    // One atlas rectangle per image; a rotated image has z and w negated.
    dynamic_array<Vector4f> imageTexCoords;
    // The outline in the billboard plane and its triangles.
    dynamic_array<Vector2f> vertices;
    dynamic_array<uint16_t> indices;
    // IsDrawable as of the last change, so that node creation and the draws test one byte.
    uint8_t drawable = 0;

    // Empty, count 1.
    static SharedBillboardData* Create(MemLabelIdentifier label);
    SharedBillboardData* Retain();
    void Release();

    // Whether the draw routines can draw it: at least one vertex and one index, no more vertices
    // than 16-bit indices address, and every index below the vertex count (an index past the
    // vertices would read another instance's vertices, or past the chunk, on the GPU).
    bool IsDrawable() const;
    // Recomputes `drawable`; the writer calls it after each change of the vertices or indices.
    void RefreshDrawable() { drawable = IsDrawable() ? 1 : 0; }

private:
    explicit SharedBillboardData(MemLabelIdentifier label);
};

// The holder's record made writable: a shared record is replaced by a deep copy with count 1
// (and the holder's reference on the old one dropped).
SharedBillboardData& MakeUniqueBillboardData(SharedBillboardData*& record);
