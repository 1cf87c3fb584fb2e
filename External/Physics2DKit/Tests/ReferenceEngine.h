#pragma once
// The reference engine (Debian's libbox2d) behind plain records: its headers declare the same b2
// names at global scope, some as macros, so only ReferenceEngine.cpp includes them and nothing
// here names a type of either engine.
#include <cstdint>

namespace ReferenceEngine
{
struct Vec
{
    float x, y;
};

// A circle (isCircle) of radius at center, or the polygon that Set builds from the points (with
// the default skin).
struct ShapeDesc
{
    bool isCircle;
    Vec center;
    float radius;
    Vec points[8];
    int32_t count;
};

struct Pose
{
    Vec p;
    float angle;
};

struct SweepDesc
{
    Vec localCenter, c0, c;
    float a0, a, alpha0;
};

struct MassResult
{
    float mass, centerX, centerY, I;
};

struct RayResult
{
    bool hit;
    float fraction;
    Vec normal;
};

struct DistanceResult
{
    Vec pointA, pointB;
    float distance;
};

struct ImpactResult
{
    int32_t state;
    float t;
};

struct ManifoldResult
{
    int32_t pointCount;
    int32_t type;
    Vec normal;  // world, from A to B
    float separations[2];
    uint32_t keys[2];
};

// One body of a scene: a circle (radius), a box (half extents) or a two-sided edge (from-to).
struct SceneBody
{
    enum Kind
    {
        kCircle = 0,
        kBox = 1,
        kEdge = 2,
    };
    int32_t bodyType;  // 0 static, 1 kinematic, 2 dynamic
    int32_t kind;
    Vec position;
    Vec velocity;
    Vec size;          // radius in x, or half extents
    Vec from, to;      // an edge's end points, body space
    float density, friction, restitution;
    bool bullet;
};

struct SceneSettings
{
    Vec gravity;
    float dt;
    int32_t velocityIterations, positionIterations, steps;
    bool allowSleep;
};

struct SceneBodyResult
{
    Pose pose;
    Vec velocity;
    bool awake;
};

// A joint between two bodies of a scene (indices into its body list) at a world anchor; a
// prismatic joint slides along axis. Without limits, motors or springs, whose rows the two
// engines state differently.
struct SceneJoint
{
    enum Kind
    {
        kRevolute = 0,
        kPrismatic = 1,
        kWeld = 2,
    };
    int32_t kind;
    int32_t bodyA, bodyB;
    Vec anchor;
    Vec axis;
};

// Builds the scene in a fresh reference world, steps it, and writes one result per body (in the
// order given); returns the world's contact count at the end.
int32_t StepScene(const SceneBody* bodies, int32_t count, const SceneSettings& settings, SceneBodyResult* results);
// The same with joints, created after every body.
int32_t StepSceneWithJoints(const SceneBody* bodies, int32_t count, const SceneJoint* joints, int32_t jointCount,
                            const SceneSettings& settings, SceneBodyResult* results);

// The hull that Set builds, for checking that both engines start from the same polygon.
int32_t PolygonVertexCount(const ShapeDesc& shape);
MassResult ComputeMass(const ShapeDesc& shape, float density);
RayResult RayCast(const ShapeDesc& shape, const Pose& pose, Vec p1, Vec p2, float maxFraction);
DistanceResult Distance(const ShapeDesc& a, const Pose& poseA, const ShapeDesc& b, const Pose& poseB, bool useRadii);
ImpactResult TimeOfImpact(const ShapeDesc& a, const SweepDesc& sweepA, const ShapeDesc& b, const SweepDesc& sweepB, float tMax);
// Both shapes polygons.
ManifoldResult CollidePolygons(const ShapeDesc& a, const Pose& poseA, const ShapeDesc& b, const Pose& poseB);
}
