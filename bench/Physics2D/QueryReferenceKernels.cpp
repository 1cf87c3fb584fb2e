// The reference side of the 2D query benchmark: Debian's libbox2d 2.4.1, only this unit sees it.
#include "bench/Physics2D/QueryReferenceKernels.h"

#include <algorithm>
#include <box2d/box2d.h>
#include <box2d/b2_distance.h>

namespace Physics2DQueryBench
{
namespace
{
// One fixture met along a cast, with the point of contact as a share of the cast's whole length: 0
// is the start, 1 the end. Ray casts and circle casts both fill it, so one sort serves both.
struct Hit
{
    b2Fixture* fixture;
    float fraction;
};

// Box2D reports fixtures in tree order, not by distance, so the hits still have to be sorted after
// the cast.
class AllHits : public b2RayCastCallback
{
public:
    std::vector<Hit> hits;
    float ReportFixture(b2Fixture* fixture, const b2Vec2&, const b2Vec2&, float fraction) override
    {
        hits.push_back({fixture, fraction});
        // The return value becomes the ray's new maximum fraction: 1 keeps its full length, while
        // returning `fraction` would clip it and lose the fixtures behind this one.
        return 1.0f;
    }
};

class Collect : public b2QueryCallback
{
public:
    std::vector<b2Fixture*> fixtures;
    bool ReportFixture(b2Fixture* fixture) override
    {
        fixtures.push_back(fixture);
        // True carries the query on; false would end it at the first fixture.
        return true;
    }
};

void SortHits(std::vector<Hit>& hits)
{
    // Hits with equal fractions may come out in any order, which leaves the counts unchanged.
    std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.fraction < b.fraction; });
}
} // namespace

void* CreateReferenceField(const std::vector<float>& centres, float half)
{
    b2World* world = new b2World(b2Vec2(0.0f, 0.0f));
    b2BodyDef def;
    b2Body* ground = world->CreateBody(&def);
    // Testing `i + 1` skips a trailing unpaired value and copes with an empty list: five floats
    // make two boxes.
    for (size_t i = 0; i + 1 < centres.size(); i += 2)
    {
        b2PolygonShape box;
        box.SetAsBox(half, half, b2Vec2(centres[i], centres[i + 1]), 0.0f);
        // The fixture keeps its own clone of the shape, so the local `box` may go out of scope.
        ground->CreateFixture(&box, 0.0f);
    }
    return world;
}

// The cast back gives delete the real type, so that the world's destructor runs and frees its
// bodies and fixtures.
void DestroyReferenceField(void* field) { delete static_cast<b2World*>(field); }

int ReferenceRaycastAll(void* field, const std::vector<float>& rays, float length)
{
    const b2World& world = *static_cast<b2World*>(field);
    AllHits callback;
    int total = 0;
    for (size_t i = 0; i + 3 < rays.size(); i += 4)
    {
        // The callback is shared by all rays; without this, each ray would count the earlier hits
        // again.
        callback.hits.clear();
        const b2Vec2 start(rays[i], rays[i + 1]);
        world.RayCast(&callback, start, start + length * b2Vec2(rays[i + 2], rays[i + 3]));
        SortHits(callback.hits);
        total += int(callback.hits.size());
    }
    return total;
}

int ReferenceOverlapCircles(void* field, const std::vector<float>& centres, float radius)
{
    const b2World& world = *static_cast<b2World*>(field);
    b2CircleShape circle;
    circle.m_radius = radius;
    b2Transform identity;
    identity.SetIdentity();
    Collect candidates;
    std::vector<b2Fixture*> found;
    int total = 0;
    for (size_t i = 0; i + 1 < centres.size(); i += 2)
    {
        // The centre is stored in the shape itself, which is why the identity transform serves for
        // both its bounds and the overlap test.
        circle.m_p.Set(centres[i], centres[i + 1]);
        b2AABB box;
        circle.ComputeAABB(&box, identity, 0);
        candidates.fixtures.clear();
        found.clear();
        // The tree compares enlarged boxes, so a candidate may miss the circle; the shape test
        // below decides.
        world.QueryAABB(&candidates, box);
        for (b2Fixture* fixture : candidates.fixtures)
            if (b2TestOverlap(&circle, 0, fixture->GetShape(), 0, identity, fixture->GetBody()->GetTransform()))
                found.push_back(fixture);
        total += int(found.size());
    }
    return total;
}

int ReferenceCircleCasts(void* field, const std::vector<float>& rays, float radius, float length)
{
    const b2World& world = *static_cast<b2World*>(field);
    // Its own centre stays at the origin here; `transformA` places it at each ray's start.
    b2CircleShape circle;
    circle.m_radius = radius;
    Collect candidates;
    std::vector<Hit> hits;
    int total = 0;
    for (size_t i = 0; i + 3 < rays.size(); i += 4)
    {
        const b2Vec2 start(rays[i], rays[i + 1]);
        const b2Vec2 translation = length * b2Vec2(rays[i + 2], rays[i + 3]);
        b2AABB box;
        // Min and max keep the bounds ordered for negative directions too. From (0, 0) along (1,
        // 0) with length 10 and radius 0.5, the box runs from (-0.5, -0.5) to (10.5, 0.5).
        box.lowerBound = b2Min(start, start + translation) - b2Vec2(radius, radius);
        box.upperBound = b2Max(start, start + translation) + b2Vec2(radius, radius);
        candidates.fixtures.clear();
        hits.clear();
        world.QueryAABB(&candidates, box);
        for (b2Fixture* fixture : candidates.fixtures)
        {
            b2ShapeCastInput input;
            input.proxyA.Set(&circle, 0);
            input.proxyB.Set(fixture->GetShape(), 0);
            input.transformA.Set(start, 0.0f);
            input.transformB = fixture->GetBody()->GetTransform();
            // The reference sweeps B: sweep the box the other way past the still circle.
            input.translationB = -translation;
            b2ShapeCastOutput output;
            if (b2ShapeCast(&output, &input))
                hits.push_back({fixture, output.lambda});
        }
        SortHits(hits);
        total += int(hits.size());
    }
    return total;
}
} // namespace Physics2DQueryBench
