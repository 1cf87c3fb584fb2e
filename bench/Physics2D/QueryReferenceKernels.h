#pragma once
// The query kernels of Debian's libbox2d 2.4.1, the reference of the 2D query benchmark, behind an
// opaque world so that only QueryReferenceKernels.cpp sees its headers.
#include <vector>

namespace Physics2DQueryBench
{
// One static body carrying a box fixture (half extent `half`) at every (x, y) pair.
void* CreateReferenceField(const std::vector<float>& centres, float half);
void DestroyReferenceField(void* field);
// Every fixture along each ray (origin x, y, unit direction x, y) over the length, sorted by
// fraction; answers the total hit count.
int ReferenceRaycastAll(void* field, const std::vector<float>& rays, float length);
// The fixtures whose boxes meet each circle's box and whose shapes overlap it.
int ReferenceOverlapCircles(void* field, const std::vector<float>& centres, float radius);
// A circle swept along each ray: b2ShapeCast against every fixture of the swept box, hits sorted.
int ReferenceCircleCasts(void* field, const std::vector<float>& rays, float radius, float length);
} // namespace Physics2DQueryBench
