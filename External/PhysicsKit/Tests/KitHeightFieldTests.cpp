// Height-field shapes: rays onto the grid's triangles, the cell diagonal each sample chooses,
// bodies resting on the surface, sweeps and overlaps, and samples written in place.
#include <cmath>
#include <vector>
#include "External/PhysicsKit/GeometryQuery.h"
#include "External/PhysicsKit/HeightField.h"
#include "External/PhysicsKit/SceneQuery.h"
#include "External/PhysicsKit/Shape.h"
#include "External/PhysicsKit/Tests/KitFixture.h"

using kittest::KitTest;

namespace kitheightfield
{
const uint32_t kQueryable = pk::kSimulationShape | pk::kSceneQueryShape;
const float kHeightUnit = 1.0f / 32766.0f;

// rows × columns samples with the tessellation bit set, heights from the function.
template<class Height>
std::vector<pk::HeightFieldSampleData> Grid(uint32_t rows, uint32_t columns, Height height)
{
    std::vector<pk::HeightFieldSampleData> samples(size_t(rows) * columns);
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < columns; ++c)
        {
            samples[size_t(r) * columns + c].height = int16_t(height(r, c));
            samples[size_t(r) * columns + c].materialIndex0 = pk::kHeightFieldTessellationFlag;
        }
    return samples;
}

pk::HeightField* Make(uint32_t rows, uint32_t columns, const std::vector<pk::HeightFieldSampleData>& samples, float thickness = -1.0f)
{
    pk::HeightFieldDesc desc;
    desc.nbRows = rows;
    desc.nbColumns = columns;
    desc.samples = samples.data();
    desc.thickness = thickness;
    return pk::createHeightField(desc);
}

class KitHeightField : public KitTest
{
protected:
    void TearDown() override
    {
        if (field)
            field->release();
        KitTest::TearDown();
    }
    // A terrain of 33 × 33 samples 64 wide and deep and 20 high: 2 units between samples.
    pk::Geometry Terrain(const std::vector<pk::HeightFieldSampleData>& samples)
    {
        field = Make(33, 33, samples);
        return pk::Geometry::heights(field, 20.0f * kHeightUnit, 2.0f, 2.0f);
    }
    // The height a ray straight down answers at (x, z) of the shape's frame; NAN on a miss.
    float HitHeight(const pk::Geometry& g, float x, float z, const pk::Transform& pose = pk::Transform())
    {
        pk::RaycastHit hit;
        if (!pk::raycast(pk::Vec3(x, 50.0f, z), pk::Vec3(0, -1, 0), g, pose, 100.0f, hit, pk::kHitPosition))
            return NAN;
        return hit.position.y;
    }
    pk::HeightField* field = nullptr;
};

int Ramp(uint32_t r, uint32_t c) { return int(r * 500 + c * 300); }

TEST_F(KitHeightField, ARayDownOverEachSampleMeetsItsScaledHeight)
{
    const pk::Geometry g = Terrain(Grid(33, 33, Ramp));
    for (uint32_t r = 0; r < 33; ++r)
        for (uint32_t c = 0; c < 33; ++c)
            ASSERT_NEAR(HitHeight(g, 2.0f * r, 2.0f * c), Ramp(r, c) * kHeightUnit * 20.0f, 1e-3f) << r << ", " << c;
    // Beyond the grid nothing is hit, and from below only with both sides asked for.
    EXPECT_TRUE(std::isnan(HitHeight(g, -0.5f, 3.0f)));
    EXPECT_TRUE(std::isnan(HitHeight(g, 3.0f, 64.5f)));
    pk::RaycastHit hit;
    EXPECT_FALSE(pk::raycast(pk::Vec3(3, -5, 3), pk::Vec3(0, 1, 0), g, pk::Transform(), 100.0f, hit));
    EXPECT_TRUE(pk::raycast(pk::Vec3(3, -5, 3), pk::Vec3(0, 1, 0), g, pk::Transform(), 100.0f, hit, pk::kHitMeshBothSides));
    // A posed field answers in the world.
    EXPECT_NEAR(HitHeight(g, 12.0f, 8.0f, pk::Transform(pk::Vec3(10, 3, 4))), 3.0f + Ramp(1, 2) * kHeightUnit * 20.0f, 1e-3f);
}

TEST_F(KitHeightField, AnUnboundedRayMeetsTheSameSurfaceAtItsTrueDistance)
{
    const pk::Geometry g = Terrain(Grid(33, 33, Ramp));
    const float height = Ramp(4, 6) * kHeightUnit * 20.0f;
    pk::RaycastHit hit;
    ASSERT_TRUE(pk::raycast(pk::Vec3(8, 5000, 12), pk::Vec3(0, -1, 0), g, pk::Transform(), INFINITY, hit, pk::kHitPosition));
    EXPECT_NEAR(hit.position.y, height, 1e-3f);
    EXPECT_NEAR(hit.distance, 5000.0f - height, 1e-2f);
    // A finite distance short of the surface still misses.
    EXPECT_FALSE(pk::raycast(pk::Vec3(8, 5000, 12), pk::Vec3(0, -1, 0), g, pk::Transform(), 4000.0f, hit, pk::kHitPosition));
}

TEST_F(KitHeightField, TheTessellationBitChoosesTheCellsDiagonal)
{
    // One cell whose (row + 1, column) corner is raised; the point (0.75, 0.125) of the cell
    // lies on a triangle holding that corner either way, but on a different plane.
    auto samples = Grid(2, 2, [](uint32_t r, uint32_t c) { return r == 1 && c == 0 ? 32766 : 0; });
    field = Make(2, 2, samples);
    const pk::Geometry g = pk::Geometry::heights(field, kHeightUnit, 1.0f, 1.0f);
    // Split along (0, 0)-(1, 1): the triangle (0, 0), (1, 1), (1, 0) has height x - z.
    EXPECT_NEAR(HitHeight(g, 0.75f, 0.125f), 0.625f, 1e-4f);
    field->release();
    for (auto& s : samples)
        s.materialIndex0 = 0;
    field = Make(2, 2, samples);
    const pk::Geometry flipped = pk::Geometry::heights(field, kHeightUnit, 1.0f, 1.0f);
    // Split along (1, 0)-(0, 1): the triangle (0, 0), (0, 1), (1, 0) has height x.
    EXPECT_NEAR(HitHeight(flipped, 0.75f, 0.125f), 0.75f, 1e-4f);
}

TEST_F(KitHeightField, ASphereDroppedOnTheFieldComesToRestOnItsSurface)
{
    MakeScene();
    const pk::Geometry g = Terrain(Grid(33, 33, [](uint32_t, uint32_t) { return 16383; }));
    AddStatic(g, pk::Vec3(-32, 0, -32), kQueryable);
    pk::RigidDynamic* ball = AddDynamic(pk::Geometry::sphere(0.5f), pk::Vec3(1.0f, 14.0f, 3.0f));
    Step(0.02f, 250);
    const pk::Vec3 p = ball->getGlobalPose().p;
    EXPECT_NEAR(p.y, 10.0f + 0.5f, 0.05f);
    EXPECT_NEAR(p.x, 1.0f, 0.05f);
    EXPECT_LT(std::fabs(ball->getLinearVelocity().y), 0.05f);
}

TEST_F(KitHeightField, SweepsAndOverlapsMeetTheSurface)
{
    const pk::Geometry g = Terrain(Grid(33, 33, Ramp));
    const float below = Ramp(5, 5) * kHeightUnit * 20.0f;
    pk::SweepHit hit;
    ASSERT_TRUE(pk::sweep(pk::Vec3(0, -1, 0), 100.0f, pk::Geometry::sphere(0.5f), pk::Transform(pk::Vec3(10, 40, 10)), g, pk::Transform(), 0, hit));
    // The ramp's slope tilts the contact off the vertical: the centre stops above the sample by
    // at most the radius over the cosine of the slope.
    EXPECT_GT(40.0f - hit.distance, below + 0.4f);
    EXPECT_LT(40.0f - hit.distance, below + 0.6f);
    EXPECT_GT(hit.normal.y, 0.9f);
    EXPECT_FALSE(pk::sweep(pk::Vec3(0, 1, 0), 100.0f, pk::Geometry::sphere(0.5f), pk::Transform(pk::Vec3(10, 40, 10)), g, pk::Transform(), 0, hit));
    EXPECT_TRUE(pk::overlap(pk::Geometry::sphere(0.5f), pk::Transform(pk::Vec3(10, below, 10)), g, pk::Transform()));
    EXPECT_FALSE(pk::overlap(pk::Geometry::sphere(0.5f), pk::Transform(pk::Vec3(10, below + 2.0f, 10)), g, pk::Transform()));
    const pk::Bounds3 bounds = pk::getWorldBounds(g, pk::Transform());
    EXPECT_NEAR(bounds.minimum.y, -1.0f, 1e-5f);  // the thickness below the lowest sample
    EXPECT_NEAR(bounds.maximum.y, Ramp(32, 32) * kHeightUnit * 20.0f, 1e-4f);
    EXPECT_NEAR(bounds.maximum.x, 64.0f, 1e-5f);
}

TEST_F(KitHeightField, ModifiedSamplesMoveOnlyTheHitsOverTheirBlock)
{
    MakeScene();
    const pk::Geometry g = Terrain(Grid(33, 33, [](uint32_t, uint32_t) { return 0; }));
    AddStatic(g, pk::Vec3(), kQueryable);
    auto sceneHeight = [&](uint32_t r, uint32_t c) {
        pk::HitBuffer<pk::SceneRaycastHit> hits;
        if (!pk::raycast(*scene, pk::Vec3(2.0f * r, 50.0f, 2.0f * c), pk::Vec3(0, -1, 0), 100.0f, hits, 0, pk::QueryFilterData(), nullptr))
            return NAN;
        return hits.block.position.y;
    };
    EXPECT_NEAR(sceneHeight(4, 7), 0.0f, 1e-4f);
    const auto block = Grid(2, 3, [](uint32_t r, uint32_t c) { return int(30000 - 1000 * (r * 3 + c)); });
    ASSERT_TRUE(field->modifySamples(4, 7, 2, 3, block.data()));
    for (uint32_t r = 2; r < 8; ++r)
        for (uint32_t c = 5; c < 12; ++c)
        {
            const bool inside = r >= 4 && r < 6 && c >= 7 && c < 10;
            const float expected = inside ? (30000 - 1000 * ((r - 4) * 3 + (c - 7))) * kHeightUnit * 20.0f : 0.0f;
            EXPECT_NEAR(sceneHeight(r, c), expected, 1e-3f) << r << ", " << c;
        }
    // The field's bounds grew with the block, and the scene's tree with them.
    EXPECT_EQ(field->getMaxHeight(), 30000);
    EXPECT_EQ(field->getMinHeight(), 0);

    // A block that does not fit is refused and writes nothing.
    EXPECT_FALSE(field->modifySamples(32, 7, 2, 3, block.data()));
    EXPECT_FALSE(field->modifySamples(4, 31, 2, 3, block.data()));
    EXPECT_FALSE(field->modifySamples(4, 7, 2, 3, nullptr));
    EXPECT_EQ(field->getSample(32, 7).height, 0);
    EXPECT_EQ(errors.messages.size(), 3u);
}

TEST_F(KitHeightField, ADescriptorOfASingleRowIsRefusedWithAReport)
{
    const auto samples = Grid(1, 5, [](uint32_t, uint32_t) { return 0; });
    EXPECT_EQ(Make(1, 5, samples), nullptr);
    ASSERT_EQ(errors.messages.size(), 1u);
    EXPECT_EQ(errors.messages[0], "createHeightField: invalid parameter");
    // A geometry without a field, or with a scale that is not positive, is no geometry.
    EXPECT_FALSE(pk::Geometry::heights(nullptr, 1.0f, 1.0f, 1.0f).isValid());
    field = Make(2, 2, Grid(2, 2, [](uint32_t, uint32_t) { return 0; }));
    EXPECT_FALSE(pk::Geometry::heights(field, 0.0f, 1.0f, 1.0f).isValid());
    EXPECT_FALSE(pk::Geometry::heights(field, 1.0f, NAN, 1.0f).isValid());
    EXPECT_TRUE(pk::Geometry::heights(field, 1.0f, 1.0f, 1.0f).isValid());
}

TEST_F(KitHeightField, ShapesHoldTheFieldUntilTheyGo)
{
    field = Make(2, 2, Grid(2, 2, [](uint32_t, uint32_t) { return 0; }));
    pk::Shape* shape = physics->createShape(pk::Geometry::heights(field, 1.0f, 1.0f, 1.0f), *material);
    EXPECT_EQ(field->getReferenceCount(), 2u);
    shape->setGeometry(pk::Geometry::heights(field, 2.0f, 1.0f, 1.0f));
    EXPECT_EQ(field->getReferenceCount(), 2u);
    // Still told of changes after the geometry was replaced by one over the same field.
    const auto raised = Grid(1, 1, [](uint32_t, uint32_t) { return 100; });
    ASSERT_TRUE(field->modifySamples(0, 0, 1, 1, raised.data()));
    shape->release();
    EXPECT_EQ(field->getReferenceCount(), 1u);
}
} // namespace kitheightfield
