// The references of the collider benchmarks: the polygon clipper, the system tessellator and
// libbox2d 2.4.1, called directly.
#include "bench/Physics2D/ColliderReferenceKernels.h"

#include <GL/glu.h>
#include <box2d/box2d.h>
#include <polyclipping/clipper.hpp>

namespace ColliderBench
{
int32_t ClipperUnionAndClean(const IntPolygons& paths)
{
    ClipperLib::Paths in(paths.size());
    for (size_t i = 0; i < paths.size(); ++i)
        for (const IntPoint64& p : paths[i])
            in[i].push_back(ClipperLib::IntPoint(p.x, p.y));
    ClipperLib::Clipper clipper(0);
    clipper.AddPaths(in, ClipperLib::ptSubject, true);
    ClipperLib::Paths out;
    clipper.Execute(ClipperLib::ctUnion, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    // Cleaning works in place and leaves a collapsed path behind as an empty entry, so the count
    // returned is that of the union.
    ClipperLib::CleanPolygons(out, 1.415);
    return int32_t(out.size());
}

namespace
{
struct GluOutput
{
    int32_t vertices = 0;
};
void APIENTRY CountVertex(void*, void* user) { ++static_cast<GluOutput*>(user)->vertices; }
// Where contours cross, the tessellator needs this callback to make a new vertex. Null will do as
// its data because CountVertex ignores the vertex pointer.
void APIENTRY KeepCombined(GLdouble[3], void*[4], GLfloat[4], void** out, void*) { *out = nullptr; }
void APIENTRY NoEdgeFlag(GLboolean, void*) {}
} // namespace

int32_t GluTriangulateOdd(const FloatContours& contours)
{
    // The tessellator takes three doubles a point, so z is filled with 0. A trailing x without its
    // y is dropped: five floats give two points.
    std::vector<std::vector<double>> coordinates(contours.size());
    for (size_t c = 0; c < contours.size(); ++c)
        for (size_t i = 0; i + 1 < contours[c].size(); i += 2)
            coordinates[c].insert(coordinates[c].end(), {double(contours[c][i]), double(contours[c][i + 1]), 0.0});
    GluOutput output;
    GLUtesselator* tess = gluNewTess();
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(&CountVertex));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(&KeepCombined));
    // Registering an edge flag callback, even an empty one, makes the tessellator emit separate
    // triangles instead of fans and strips. The division by 3 at the end depends on it.
    gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<_GLUfuncptr>(&NoEdgeFlag));
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
    gluTessNormal(tess, 0.0, 0.0, 1.0);
    // The address given here reaches the _DATA callbacks as their last argument, which is how
    // CountVertex finds its counter.
    gluTessBeginPolygon(tess, &output);
    for (std::vector<double>& contour : coordinates)
    {
        gluTessBeginContour(tess);
        for (size_t i = 0; i < contour.size(); i += 3)
            gluTessVertex(tess, &contour[i], &contour[i]);
        gluTessEndContour(tess);
    }
    gluTessEndPolygon(tess);
    gluDeleteTess(tess);
    return output.vertices / 3;
}

void* BuildChainWorld(const FloatContours& loops, const std::vector<float>& ballPositions, float radius)
{
    b2World* world = new b2World(b2Vec2(0.0f, -10.0f));
    b2BodyDef groundDef;
    b2Body* ground = world->CreateBody(&groundDef);
    for (const std::vector<float>& loop : loops)
    {
        std::vector<b2Vec2> points;
        for (size_t i = 0; i + 1 < loop.size(); i += 2)
            points.push_back(b2Vec2(loop[i], loop[i + 1]));
        b2ChainShape chain;
        // CreateLoop joins the last point to the first itself, so the input need not repeat it.
        // Chains are one-sided in this version, so the order of the points decides which side
        // holds the balls.
        chain.CreateLoop(points.data(), int32(points.size()));
        b2FixtureDef def;
        def.shape = &chain;
        def.friction = 0.4f;
        // CreateFixture clones the shape, so the chain and its points may go out of scope with
        // each loop.
        ground->CreateFixture(&def);
    }
    b2CircleShape circle;
    circle.m_radius = radius;
    for (size_t i = 0; i + 1 < ballPositions.size(); i += 2)
    {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position.Set(ballPositions[i], ballPositions[i + 1]);
        b2Body* body = world->CreateBody(&def);
        b2FixtureDef fixture;
        fixture.shape = &circle;
        fixture.density = 1.0f;
        fixture.friction = 0.4f;
        body->CreateFixture(&fixture);
    }
    // The caller owns the world and must hand it to DestroyChainWorld, which frees its bodies and
    // fixtures with it.
    return world;
}

void StepChainWorld(void* world) { static_cast<b2World*>(world)->Step(1.0f / 60.0f, 8, 3); }
int32_t ChainWorldContactCount(void* world) { return static_cast<b2World*>(world)->GetContactCount(); }
void DestroyChainWorld(void* world) { delete static_cast<b2World*>(world); }

namespace
{
struct EffectorWorld
{
    b2World* world = nullptr;
    std::vector<b2Body*> inArea, onBelt;
    // The effectors' xorshift-128 from its seed-0 state.
    uint32_t x = 0, y = 1, z = 0x6C078966u, w = 0x714ACB3Fu;

    float Draw()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        // The low 23 bits times 1/(2^23 - 1) give 0 to 1, both ends included. The first draw is
        // 0x4AC516 / 8388607, about 0.584, so the first push is about 10.58.
        return float(w & 0x7FFFFFu) * 1.1920930376e-07f;
    }
};

// A default body definition is static, and hx and hy are half extents.
b2Body* StaticBox(b2World* world, float x, float y, float hx, float hy)
{
    b2BodyDef def;
    def.position.Set(x, y);
    b2Body* body = world->CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(hx, hy);
    body->CreateFixture(&box, 0.0f);
    return body;
}

b2Body* DynamicShape(b2World* world, float x, float y, const b2Shape& shape)
{
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position.Set(x, y);
    b2Body* body = world->CreateBody(&def);
    b2FixtureDef fixture;
    fixture.shape = &shape;
    fixture.density = 1.0f;
    fixture.friction = 0.4f;
    body->CreateFixture(&fixture);
    return body;
}
} // namespace

void* BuildEffectorWorld()
{
    EffectorWorld* scene = new EffectorWorld;
    scene->world = new b2World(b2Vec2(0.0f, -10.0f));
    b2World* world = scene->world;
    b2CircleShape circle;
    circle.m_radius = 0.25f;
    b2PolygonShape box;
    box.SetAsBox(0.25f, 0.25f);
    // Twenty columns by ten rows, 0.6 apart, leave 0.1 between circles of diameter 0.5. The top
    // row starts at y = 7.4, under the limit of 8 that StepEffectorWorld tests.
    for (int i = 0; i < 200; ++i)
        scene->inArea.push_back(DynamicShape(world, -40.0f + float(i % 20) * 0.6f, 2.0f + float(i / 20) * 0.6f, circle));
    for (int p = 0; p < 20; ++p)
    {
        StaticBox(world, float(p) * 4.0f, 0.0f, 1.5f, 0.25f);
        // Two rows of five: the lower boxes, centred at 0.5, sit exactly on the platform's top at
        // 0.25, and the upper ones start 0.05 above them.
        for (int i = 0; i < 10; ++i)
            DynamicShape(world, float(p) * 4.0f - 1.2f + float(i % 5) * 0.6f, 0.5f + float(i / 5) * 0.55f, box);
    }
    StaticBox(world, 0.0f, -20.0f, 60.0f, 0.5f);
    for (int i = 0; i < 200; ++i)
        scene->onBelt.push_back(DynamicShape(world, -55.0f + float(i % 100) * 1.1f, -19.25f + float(i / 100) * 0.55f, box));
    b2Body* previous = StaticBox(world, 100.0f, 30.0f, 0.1f, 0.1f);
    b2PolygonShape link;
    link.SetAsBox(0.25f, 0.05f);
    for (int i = 0; i < 100; ++i)
    {
        b2Body* body = DynamicShape(world, 100.25f + 0.5f * float(i), 30.0f, link);
        b2RevoluteJointDef joint;
        // Each hinge sits where two links meet: link 1 is centred at 100.75 and its hinge at 100.5
        // is the right end of link 0. Joined bodies do not collide by default, so the first link
        // may overlap the anchor.
        joint.Initialize(previous, body, b2Vec2(100.0f + 0.5f * float(i), 30.0f));
        world->CreateJoint(&joint);
        previous = body;
    }
    return scene;
}

void StepEffectorWorld(void* handle)
{
    EffectorWorld& scene = *static_cast<EffectorWorld*>(handle);
    scene.world->Step(1.0f / 60.0f, 8, 3);
    // What the effectors do after the step, as loops.
    const float magnitude = 10.0f + scene.Draw();
    for (b2Body* body : scene.inArea)
        if (body->GetPosition().y < 8.0f)
            body->ApplyForceToCenter(b2Vec2(0.0f, magnitude), true);
    for (b2Body* body : scene.onBelt)
    {
        const float speed = body->GetLinearVelocity().x;
        // Mass times a tenth of the missing speed closes 10% of the gap each step: from rest the
        // speed becomes 0.2, then 0.38, friction aside.
        body->ApplyLinearImpulseToCenter(b2Vec2((2.0f - speed) * 0.1f * body->GetMass(), 0.0f), true);
    }
}

void DestroyEffectorWorld(void* handle)
{
    EffectorWorld* scene = static_cast<EffectorWorld*>(handle);
    // The world goes first and takes its bodies with it; the pointers in inArea and onBelt are not
    // used after that.
    delete scene->world;
    delete scene;
}
}
