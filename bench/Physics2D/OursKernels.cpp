// The kernels against the engine's own 2D kit.
#include <vector>

#include "External/Physics2DKit/BlockAllocator.h"
#include "External/Physics2DKit/DynamicTree.h"
#include "External/Physics2DKit/PolygonShape.h"
#include "External/Physics2DKit/TimeOfImpact.h"
#include "bench/Physics2D/Physics2DBenchKernels.h"

using namespace Physics2DKit;
#define PHYSICS2D_BENCH_ENGINE Ours
#include "bench/Physics2D/Physics2DBenchKernels.inc"
#undef PHYSICS2D_BENCH_ENGINE
