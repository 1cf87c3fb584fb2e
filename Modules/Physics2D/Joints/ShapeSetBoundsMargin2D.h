#pragma once
// The margin by which bounds computed over a set of 2D shapes are widened on every side. No 2D
// code here computes such bounds, so nothing reads it yet.
namespace Physics2DKit
{
inline constexpr float kShapeSetBoundsMargin2D[4] = {0.00001f, 0.00001f, 0.00001f, 0.00001f};
}
