#pragma once
// Batch elements for the batcher's tests and benchmark: flat, drawable quads of 4 vertices and
// 6 indices with their canvas-space rectangle.
#include "Modules/UI/CanvasBatching.h"

namespace uitests
{
inline UI::BatchElement Quad(int32_t material, float x, float y, float width, float height)
{
    UI::BatchElement e;
    e.material = material;
    e.subMesh.indexCount = 6;
    e.subMesh.vertexCount = 4;
    e.vertexCount = 4;
    e.matrix.SetIdentity();
    e.rectMinNegMax = Vector4f(x, y, -(x + width), -(y + height));
    e.rectMaxNegMin = Vector4f(x + width, y + height, -x, -y);
    e.bounds = MinMaxAABB(Vector3f(x, y, 0.0f), Vector3f(x + width, y + height, 0.0f));
    e.color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    e.flat = true;
    e.drawable = true;
    return e;
}
} // namespace uitests
