// The kernels against the engine's own 2D kit.
#include <vector>

#include "External/Physics2DKit/BlockAllocator.h"
#include "External/Physics2DKit/CapsuleShape.h"
#include "External/Physics2DKit/CircleShape.h"
#include "External/Physics2DKit/Contact.h"
#include "External/Physics2DKit/DynamicTree.h"
#include "External/Physics2DKit/EdgeShape.h"
#include "External/Physics2DKit/Fixture.h"
#include "External/Physics2DKit/PolygonShape.h"
#include "External/Physics2DKit/PrismaticJoint.h"
#include "External/Physics2DKit/RevoluteJoint.h"
#include "External/Physics2DKit/TimeOfImpact.h"
#include "External/Physics2DKit/WheelJoint.h"
#include "External/Physics2DKit/World.h"
#include "bench/Physics2D/Physics2DBenchKernels.h"
#include "bench/Physics2D/WorldSceneKernels.h"

using namespace Physics2DKit;
// The definition has to span both .inc files and the helpers between them, and is cleared only
// after the second.
#define PHYSICS2D_BENCH_ENGINE Ours
#include "bench/Physics2D/Physics2DBenchKernels.inc"

namespace Physics2DBench::Ours
{
namespace
{
// This kit's edge takes just its two end points, where libbox2d 2.4 has separate one-sided and
// two-sided setters.
void SetTwoSidedEdge(b2EdgeShape& edge, const b2Vec2& a, const b2Vec2& b)
{
    edge.Set(a, b);
}

// The definition is taken by value because its shape is pointed at a local capsule, which must not
// leak into the caller's copy.
void AddCapsuleFixture(b2Body* body, float radius, float length, b2FixtureDef def)
{
    b2CapsuleShape capsule;
    capsule.SetVertical(radius, length);
    def.shape = &capsule;
    body->CreateFixture(&def);
}

void PrepareEngine()
{
    b2Contact::InitializeRegisters();
}

// The kit's joint takes hertz and a damping ratio directly, while libbox2d 2.4 wants stiffness and
// damping, which depend on the masses.
void SetWheelSpring(b2WheelJointDef& def, float frequencyHz, float dampingRatio)
{
    def.frequencyHz = frequencyHz;
    def.dampingRatio = dampingRatio;
}
}
}

#include "bench/Physics2D/WorldSceneKernels.inc"
#undef PHYSICS2D_BENCH_ENGINE
