// The only unit that sees the reference engine's headers (compiled outside the test batches).
#include "External/Physics2DKit/Tests/ReferenceEngine.h"

#include <box2d/box2d.h>
#include <box2d/b2_distance.h>
#include <box2d/b2_time_of_impact.h>

namespace ReferenceEngine
{
namespace
{
// The two converters below are the only crossing between the plain records and the engine's
// vectors, which keeps b2 types out of the header.
b2Vec2 ToB2(Vec v)
{
    return b2Vec2(v.x, v.y);
}

Vec FromB2(const b2Vec2& v)
{
    return {v.x, v.y};
}

// The angle is in radians; Set turns it into the sine and cosine that the transform stores.
b2Transform ToTransform(const Pose& pose)
{
    b2Transform xf;
    xf.Set(ToB2(pose.p), pose.angle);
    return xf;
}

// Copies field by field without normalizing: c0 and a0 belong to time alpha0, c and a to time 1,
// so a caller must fill both ends and alpha0.
b2Sweep ToSweep(const SweepDesc& s)
{
    b2Sweep sweep;
    sweep.localCenter = ToB2(s.localCenter);
    sweep.c0 = ToB2(s.c0);
    sweep.c = ToB2(s.c);
    sweep.a0 = s.a0;
    sweep.a = s.a;
    sweep.alpha0 = s.alpha0;
    return sweep;
}

// Both kinds built side by side; shape() answers the one the description names.
struct BuiltShape
{
    // The circle is filled in every case, but for a circle description the polygon stays as its
    // constructor left it, with no vertices.
    explicit BuiltShape(const ShapeDesc& desc)
    {
        isCircle = desc.isCircle;
        circle.m_p = ToB2(desc.center);
        circle.m_radius = desc.radius;
        if (!isCircle)
        {
            b2Vec2 points[b2_maxPolygonVertices];
            // The cap keeps the copy within the fixed local array, and the count given to Set
            // below is capped alike, so that it reads only filled points.
            for (int32_t i = 0; i < desc.count && i < b2_maxPolygonVertices; ++i)
                points[i] = ToB2(desc.points[i]);
            polygon.Set(points, desc.count < b2_maxPolygonVertices ? desc.count : b2_maxPolygonVertices);
        }
    }
    // The cast gives both branches a common type. The pointer leads into this object, so the
    // BuiltShape must outlive its use.
    const b2Shape* shape() const { return isCircle ? static_cast<const b2Shape*>(&circle) : &polygon; }

    bool isCircle;
    b2CircleShape circle;
    b2PolygonShape polygon;
};
}

// Set may weld points or drop them from the hull, so this can be less than desc.count; a circle
// gives 0, from its untouched polygon.
int32_t PolygonVertexCount(const ShapeDesc& shape)
{
    return BuiltShape(shape).polygon.m_count;
}

MassResult ComputeMass(const ShapeDesc& desc, float density)
{
    const BuiltShape built(desc);
    b2MassData mass;
    built.shape()->ComputeMass(&mass, density);
    return {mass.mass, mass.center.x, mass.center.y, mass.I};
}

RayResult RayCast(const ShapeDesc& desc, const Pose& pose, Vec p1, Vec p2, float maxFraction)
{
    const BuiltShape built(desc);
    b2RayCastInput input;
    input.p1 = ToB2(p1);
    input.p2 = ToB2(p2);
    input.maxFraction = maxFraction;
    b2RayCastOutput output;
    // Zeroed first because the engine fills its output only on a hit; a miss then returns a
    // defined fraction and normal.
    RayResult result = {};
    result.hit = built.shape()->RayCast(&output, input, ToTransform(pose), 0);
    if (result.hit)
    {
        result.fraction = output.fraction;
        result.normal = FromB2(output.normal);
    }
    return result;
}

DistanceResult Distance(const ShapeDesc& a, const Pose& poseA, const ShapeDesc& b, const Pose& poseB, bool useRadii)
{
    // Named locals, not temporaries: the proxies point at the vertices inside these shapes and are
    // read until b2Distance returns.
    const BuiltShape builtA(a), builtB(b);
    b2DistanceInput input;
    input.proxyA.Set(builtA.shape(), 0);
    input.proxyB.Set(builtB.shape(), 0);
    input.transformA = ToTransform(poseA);
    input.transformB = ToTransform(poseB);
    input.useRadii = useRadii;
    b2SimplexCache cache;
    // A count of 0 makes the search start afresh; otherwise b2Distance would read the cache's
    // unset indices as a previous simplex.
    cache.count = 0;
    b2DistanceOutput output;
    b2Distance(&output, &cache, &input);
    return {FromB2(output.pointA), FromB2(output.pointB), output.distance};
}

ImpactResult TimeOfImpact(const ShapeDesc& a, const SweepDesc& sweepA, const ShapeDesc& b, const SweepDesc& sweepB, float tMax)
{
    const BuiltShape builtA(a), builtB(b);
    b2TOIInput input;
    input.proxyA.Set(builtA.shape(), 0);
    input.proxyB.Set(builtB.shape(), 0);
    input.sweepA = ToSweep(sweepA);
    input.sweepB = ToSweep(sweepB);
    input.tMax = tMax;
    b2TOIOutput output;
    b2TimeOfImpact(&output, &input);
    // The state crosses as the engine's enum number, and t is a fraction of the sweep, not
    // seconds.
    return {int32_t(output.state), output.t};
}

// Reads the polygon members directly, without shape(), so a circle description would collide as a
// polygon without vertices.
ManifoldResult CollidePolygons(const ShapeDesc& a, const Pose& poseA, const ShapeDesc& b, const Pose& poseB)
{
    const BuiltShape builtA(a), builtB(b);
    const b2Transform xfA = ToTransform(poseA), xfB = ToTransform(poseB);
    b2Manifold manifold;
    b2CollidePolygons(&manifold, &builtA.polygon, xfA, &builtB.polygon, xfB);
    ManifoldResult result = {};
    result.pointCount = manifold.pointCount;
    // The reference leaves the type unset when the shapes are apart.
    if (manifold.pointCount == 0)
        return result;
    result.type = int32_t(manifold.type);
    b2WorldManifold world;
    // The manifold is stored in body space; the same transforms and radii as in the collision turn
    // it into a world normal and separations.
    world.Initialize(&manifold, xfA, builtA.polygon.m_radius, xfB, builtB.polygon.m_radius);
    result.normal = FromB2(world.normal);
    // A manifold has at most two points, which the result's arrays match; with one point the
    // second slot keeps its zero.
    for (int32_t i = 0; i < manifold.pointCount; ++i)
    {
        result.separations[i] = world.separations[i];
        result.keys[i] = manifold.points[i].id.key;
    }
    return result;
}

int32_t StepScene(const SceneBody* bodies, int32_t count, const SceneSettings& settings, SceneBodyResult* results)
{
    return StepSceneWithJoints(bodies, count, nullptr, 0, settings, results);
}

int32_t StepSceneWithJoints(const SceneBody* bodies, int32_t count, const SceneJoint* joints, int32_t jointCount,
                            const SceneSettings& settings, SceneBodyResult* results)
{
    b2World world(ToB2(settings.gravity));
    world.SetAllowSleeping(settings.allowSleep);
    // Indexed like bodies, so that joint indices and results need no lookup. The array holds
    // pointers only; the world owns the bodies.
    b2Body** built = new b2Body*[count > 0 ? count : 1];
    for (int32_t i = 0; i < count; ++i)
    {
        const SceneBody& desc = bodies[i];
        b2BodyDef def;
        def.type = b2BodyType(desc.bodyType);
        def.position = ToB2(desc.position);
        def.linearVelocity = ToB2(desc.velocity);
        def.bullet = desc.bullet;
        b2Body* body = world.CreateBody(&def);
        // One of the three serves per body. They can end with the iteration because CreateFixture
        // clones the shape it is given.
        b2CircleShape circle;
        b2PolygonShape box;
        b2EdgeShape edge;
        b2FixtureDef fd;
        fd.density = desc.density;
        fd.friction = desc.friction;
        fd.restitution = desc.restitution;
        if (desc.kind == SceneBody::kCircle)
        {
            circle.m_radius = desc.size.x;
            fd.shape = &circle;
        }
        else if (desc.kind == SceneBody::kBox)
        {
            box.SetAsBox(desc.size.x, desc.size.y);
            fd.shape = &box;
        }
        else
        {
            edge.SetTwoSided(ToB2(desc.from), ToB2(desc.to));
            fd.shape = &edge;
        }
        // With a positive density this also updates the body's mass, so it is set before joints
        // and steps use it.
        body->CreateFixture(&fd);
        built[i] = body;
    }
    for (int32_t i = 0; i < jointCount; ++i)
    {
        const SceneJoint& desc = joints[i];
        // Indices are used unchecked; both must lie in [0, count).
        b2Body* a = built[desc.bodyA];
        b2Body* b = built[desc.bodyB];
        if (desc.kind == SceneJoint::kRevolute)
        {
            b2RevoluteJointDef jd;
            // Initialize turns the world anchor into body-space anchors from the current poses, so
            // joints must be made before the first step.
            jd.Initialize(a, b, ToB2(desc.anchor));
            world.CreateJoint(&jd);
        }
        else if (desc.kind == SceneJoint::kPrismatic)
        {
            b2PrismaticJointDef jd;
            jd.Initialize(a, b, ToB2(desc.anchor), ToB2(desc.axis));
            world.CreateJoint(&jd);
        }
        else
        {
            b2WeldJointDef jd;
            jd.Initialize(a, b, ToB2(desc.anchor));
            world.CreateJoint(&jd);
        }
    }
    for (int32_t step = 0; step < settings.steps; ++step)
        world.Step(settings.dt, settings.velocityIterations, settings.positionIterations);
    for (int32_t i = 0; i < count; ++i)
    {
        // The position is that of the body's origin, not of its centre of mass.
        results[i].pose = {FromB2(built[i]->GetPosition()), built[i]->GetAngle()};
        results[i].velocity = FromB2(built[i]->GetLinearVelocity());
        results[i].awake = built[i]->IsAwake();
    }
    delete[] built;
    // Counts contacts between fixtures whose bounds overlap, including those without touching
    // points. The world, with its bodies, is destroyed on return, which is why the results were
    // copied out first.
    return world.GetContactCount();
}
}
