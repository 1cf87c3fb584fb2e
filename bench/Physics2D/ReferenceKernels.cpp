// The kernels against Debian's libbox2d 2.4.1, the reference: only this unit sees its headers.
#include <cmath>
#include <vector>

#include <box2d/box2d.h>
#include <box2d/b2_block_allocator.h>
#include <box2d/b2_collision.h>
#include <box2d/b2_distance.h>
#include <box2d/b2_dynamic_tree.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_time_of_impact.h>

#include "bench/Physics2D/Physics2DBenchKernels.h"
#include "bench/Physics2D/WorldSceneKernels.h"

#define PHYSICS2D_BENCH_ENGINE Reference
#include "bench/Physics2D/Physics2DBenchKernels.inc"

namespace Physics2DBench::Reference
{
namespace
{
void SetTwoSidedEdge(b2EdgeShape& edge, const b2Vec2& a, const b2Vec2& b)
{
    edge.SetTwoSided(a, b);
}

// The reference has no capsule: its nearest stand-in is the eight-vertex hull of the two end
// half-discs, drawn in by the polygon skin so that the outer surface matches.
void AddCapsuleFixture(b2Body* body, float radius, float length, b2FixtureDef def)
{
    const float r = radius - b2_polygonRadius;
    b2Vec2 points[8];
    for (int32_t i = 0; i < 4; ++i)
    {
        const float angle = float(i) * (b2_pi / 3.0f);
        points[i].Set(r * std::cos(angle), 0.5f * length + r * std::sin(angle));
        points[4 + i].Set(-r * std::cos(angle), -0.5f * length - r * std::sin(angle));
    }
    b2PolygonShape hull;
    hull.Set(points, 8);
    def.shape = &hull;
    body->CreateFixture(&def);
}

void PrepareEngine() {}

// The reference states a spring as stiffness and damping, from the two bodies' masses.
void SetWheelSpring(b2WheelJointDef& def, float frequencyHz, float dampingRatio)
{
    b2LinearStiffness(def.stiffness, def.damping, frequencyHz, dampingRatio, def.bodyA, def.bodyB);
}
}
}

#include "bench/Physics2D/WorldSceneKernels.inc"
#undef PHYSICS2D_BENCH_ENGINE
