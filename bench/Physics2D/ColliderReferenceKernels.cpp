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
void APIENTRY KeepCombined(GLdouble[3], void*[4], GLfloat[4], void** out, void*) { *out = nullptr; }
void APIENTRY NoEdgeFlag(GLboolean, void*) {}
} // namespace

int32_t GluTriangulateOdd(const FloatContours& contours)
{
    std::vector<std::vector<double>> coordinates(contours.size());
    for (size_t c = 0; c < contours.size(); ++c)
        for (size_t i = 0; i + 1 < contours[c].size(); i += 2)
            coordinates[c].insert(coordinates[c].end(), {double(contours[c][i]), double(contours[c][i + 1]), 0.0});
    GluOutput output;
    GLUtesselator* tess = gluNewTess();
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(&CountVertex));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(&KeepCombined));
    gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<_GLUfuncptr>(&NoEdgeFlag));
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
    gluTessNormal(tess, 0.0, 0.0, 1.0);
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
        chain.CreateLoop(points.data(), int32(points.size()));
        b2FixtureDef def;
        def.shape = &chain;
        def.friction = 0.4f;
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
    return world;
}

void StepChainWorld(void* world) { static_cast<b2World*>(world)->Step(1.0f / 60.0f, 8, 3); }
int32_t ChainWorldContactCount(void* world) { return static_cast<b2World*>(world)->GetContactCount(); }
void DestroyChainWorld(void* world) { delete static_cast<b2World*>(world); }
}
