// The kernels against Debian's libbox2d 2.4.1, the reference: only this unit sees its headers.
#include <vector>

#include <box2d/b2_block_allocator.h>
#include <box2d/b2_collision.h>
#include <box2d/b2_distance.h>
#include <box2d/b2_dynamic_tree.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_time_of_impact.h>

#include "bench/Physics2D/Physics2DBenchKernels.h"

#define PHYSICS2D_BENCH_ENGINE Reference
#include "bench/Physics2D/Physics2DBenchKernels.inc"
#undef PHYSICS2D_BENCH_ENGINE
