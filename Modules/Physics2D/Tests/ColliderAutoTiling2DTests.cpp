#include "Modules/Physics2D/Tests/Physics2DWorldFixture.h"

#include <algorithm>

#include "External/Physics2DKit/Fixture.h"
#include "Modules/Physics2D/BoxCollider2D.h"
#include "Modules/Physics2D/PolygonCollider2D.h"
#include "Modules/Physics2D/Tests/PolygonShapeArea2D.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Jobs/JobSystem.h"

namespace physics2dtests
{
namespace
{
using namespace Physics2DKit;

// A sliced drawing of a unit sprite with borders of 0.25 on every side.
SpriteTilingProperty SlicedProperty()
{
    SpriteTilingProperty property;
    property.drawMode = 1;
    property.border = Vector4f(0.25f, 0.25f, 0.25f, 0.25f);
    property.pivot = Vector2f(0.5f, 0.5f);
    property.oldSize = Vector2f(1.0f, 1.0f);
    property.newSize = Vector2f(2.0f, 2.0f);
    property.adaptiveTilingThreshold = 0.5f;
    return property;
}

class AutoTiling2D : public Physics2DWorld
{
protected:
    // The tiled outlines are made in jobs, as in the player.
    void SetUp() override
    {
        Physics2DWorld::SetUp();
        if (!JobSystemExists())
            CreateJobSystem(2);
    }
    BoxCollider2D& MakeBox()
    {
        GameObject& go = Make("Box", Vector3f(), {BoxCollider2D::GetTypeStatic()});
        BoxCollider2D& box = *Get<BoxCollider2D>(go);
        box.SetSize(Vector2f(2.0f, 2.0f));
        return box;
    }
    // As the renderer sends it to the components of its game object.
    static void SendProperty(Collider2D& collider, const SpriteTilingProperty& property)
    {
        MessageData data(nullptr, const_cast<SpriteTilingProperty*>(&property));
        collider.GetGameObjectPtr()->SendMessageAny(kOnSpriteTilingPropertyChange, data);
    }
    // The leftmost vertex of the collider's shapes.
    static float LeftEdge(const Collider2D& collider)
    {
        float left = 1e9f;
        for (int32_t i = 0; i < collider.GetShapeCount(); ++i)
        {
            const b2PolygonShape& shape = *static_cast<const b2PolygonShape*>(collider.GetFixture(i)->GetShape());
            for (int32_t v = 0; v < shape.m_count; ++v)
                left = std::min(left, shape.m_vertices[v].x);
        }
        return left;
    }
    static float TotalArea(const Collider2D& collider)
    {
        float area = 0.0f;
        for (int32_t i = 0; i < collider.GetShapeCount(); ++i)
            area += PolygonShapeArea(*static_cast<const b2PolygonShape*>(collider.GetFixture(i)->GetShape()));
        return area;
    }
};
} // namespace

// The box's corners lie in the corner cells, so it follows the drawn rectangle as one polygon: a
// box of the sprite's size covers the 2 x 2 drawing, and the 2 x 2 box, reaching 0.5 beyond the
// sprite on every side, reaches as far beyond the drawing (3 x 3).
TEST_F(AutoTiling2D, ASlicedBoxFollowsTheDrawnRectangle)
{
    BoxCollider2D& box = MakeBox();
    box.SetAutoTiling(true);
    SendProperty(box, SlicedProperty());
    EXPECT_EQ(box.GetShapeCount(), 1);
    EXPECT_NEAR(TotalArea(box), 9.0f, 1e-4f);
    box.SetSize(Vector2f(1.0f, 1.0f));
    EXPECT_EQ(box.GetShapeCount(), 1);
    EXPECT_NEAR(TotalArea(box), 4.0f, 1e-4f);
    box.SetAutoTiling(false);
    EXPECT_EQ(box.GetShapeCount(), 1);
    EXPECT_NEAR(TotalArea(box), 1.0f, 1e-4f);
}

TEST_F(AutoTiling2D, SimpleDrawingWithAutoTilingOnBuildsAsWithItOff)
{
    BoxCollider2D& box = MakeBox();
    SpriteTilingProperty simple = SlicedProperty();
    simple.drawMode = 0;
    SendProperty(box, simple);
    box.SetAutoTiling(true);
    EXPECT_FALSE(box.IsActive());
    EXPECT_EQ(box.GetShapeCount(), 1);
    EXPECT_NEAR(TotalArea(box), 4.0f, 1e-4f);
}

TEST_F(AutoTiling2D, OnlyAPropertyThatDiffersRebuilds)
{
    BoxCollider2D& box = MakeBox();
    box.SetAutoTiling(true);
    const SpriteTilingProperty property = SlicedProperty();
    SendProperty(box, property);
    b2Fixture* first = box.GetFixture(0);

    SendProperty(box, property);
    EXPECT_EQ(box.GetFixture(0), first);
    SpriteTilingProperty nearThreshold = property;
    nearThreshold.adaptiveTilingThreshold += 5e-7f;
    SendProperty(box, nearThreshold);
    EXPECT_EQ(box.GetFixture(0), first);

    SpriteTilingProperty moved = property;
    moved.pivot = Vector2f(0.0f, 0.0f);
    // Around the centre pivot the box reaches 0.5 beyond the drawing's left edge at -1; with the
    // pivot in the corner the drawing starts at 0 and the box 1 before it. (The new fixture may
    // reuse the old one's memory, so the shape itself is compared.)
    EXPECT_NEAR(LeftEdge(box), -1.5f, 1e-4f);
    SendProperty(box, moved);
    EXPECT_NEAR(LeftEdge(box), -1.0f, 1e-4f);
    EXPECT_EQ(box.GetShapeCount(), 1);

    // Turning it on twice rebuilds once.
    b2Fixture* current = box.GetFixture(0);
    box.SetAutoTiling(true);
    EXPECT_EQ(box.GetFixture(0), current);
}

TEST_F(AutoTiling2D, ATiledPolygonBuildsFromTheMergedTiledOutline)
{
    GameObject& go = Make("Polygon", Vector3f(), {PolygonCollider2D::GetTypeStatic()});
    PolygonCollider2D& polygon = *Get<PolygonCollider2D>(go);
    const Vector2f square[4] = {Vector2f(0, 0), Vector2f(2, 0), Vector2f(2, 2), Vector2f(0, 2)};
    polygon.EditPoints().SetPoints(square, 4);
    polygon.OnPathsChanged();
    polygon.SetAutoTiling(true);
    SendProperty(polygon, SlicedProperty());
    ASSERT_GT(polygon.GetShapeCount(), 0);
    // The square's corner at the sprite's centre stays at the origin; the one 1.5 beyond the
    // sprite's upper-right corner lands 1.5 beyond the drawing's (at 1 + 1.5).
    EXPECT_NEAR(TotalArea(polygon), 2.5f * 2.5f, 1e-3f);
}
} // namespace physics2dtests
