// The canvas's rebuild: the item list and draw order from the hierarchy, and the batch jobs on two
// workers, read back from the canvas's batch data after its build fence.
#include "Modules/UI/Tests/UITestScene.h"

#include <cmath>
#include <limits>
#include <vector>
#include "Modules/UI/CanvasBatchJobs.h"
#include "Modules/UI/CanvasGeometry.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/ShaderRuntime/Material.h"

namespace uitests
{
namespace
{
class CanvasRebuild : public UIScene
{
protected:
    // Sums the first usedSubBatchCount entries rather than the whole vector, since entries past
    // that count do not belong to the current build. The batch jobs write this data, so call it
    // after RunCanvasFrame.
    static uint32_t DrawnVertices(Canvas& canvas)
    {
        uint32_t vertices = 0;
        UI::CanvasBatchData& data = canvas.GetBatchData();
        for (int32_t i = 0; i < data.usedSubBatchCount; ++i)
            vertices += data.subBatches[size_t(i)].vertexCount;
        return vertices;
    }
};

// The cell is the longer side times the normalized size, and at least 1: 2000 x 10 gives 200,
// while 1 x 1 gives 0.1, raised to 1. The larger of this and the canvas's minimum is used, so 300
// x 300 gives 30 but ends at 100. NaN and infinity take the default size.
TEST_F(CanvasRebuild, CellSizesFollowTheCanvasAndTheElements)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A canvas of 1000 x 500 with normalized size 0 (0.1) has a minimum cell of 100.
    const int32_t minimum = CanvasCellSizeFor(1000.0f, 500.0f, 0.1f);
    EXPECT_EQ(minimum, 100);
    EXPECT_EQ(std::max(CanvasCellSizeFor(300.0f, 300.0f, 0.1f), minimum), 100);
    EXPECT_EQ(std::max(CanvasCellSizeFor(2000.0f, 10.0f, 0.1f), minimum), 200);
    EXPECT_EQ(CanvasCellSizeFor(1.0f, 1.0f, 0.1f), 1);
    EXPECT_EQ(CanvasCellSizeFor(nan, 10.0f, 0.1f), kDefaultCanvasCellSize);
    EXPECT_EQ(CanvasCellSizeFor(std::numeric_limits<float>::infinity(), 10.0f, 0.1f), kDefaultCanvasCellSize);
    // 2147483520 is the largest float below 2^31. The value is clamped to it before the
    // conversion, because converting a float out of int32 range is undefined.
    EXPECT_EQ(CanvasCellSizeFor(1e30f, 10.0f, 0.1f), 2147483520);
}

// Each job must get at least 1024 items, so 2047 stay in one job and 2048 split in two. For big
// counts the limit is elsewhere: 100000 / 1024 would allow 97 jobs, but 6 are used with a second
// argument of 2, and a million items with 64 stop at 16.
TEST_F(CanvasRebuild, FewerThanTwiceTheMinimumFillsInOneJob)
{
    EXPECT_EQ(CanvasFillJobCount(2047, 2), 1);
    EXPECT_EQ(CanvasFillJobCount(2048, 2), 2);
    EXPECT_EQ(CanvasFillJobCount(1, 2), 1);
    EXPECT_EQ(CanvasFillJobCount(100000, 2), 6);
    EXPECT_EQ(CanvasFillJobCount(1000000, 64), 16);
}

// Each sub-mesh is a quad of 4 vertices with its own material, so three give 12 vertices in three
// batches. With the middle one empty, two remain: 8 vertices in two batches.
TEST_F(CanvasRebuild, ItemsBecomeOneElementPerDrawableSubMesh)
{
    Canvas& canvas = MakeCanvas("Canvas");
    Mesh& mesh = MakeMesh("Three", 3);
    MakeDrawingRenderer(ObjectOf(canvas), mesh);
    RunCanvasFrame();
    EXPECT_EQ(DrawnVertices(canvas), 12u);
    EXPECT_EQ(canvas.GetBatchData().batches.size(), 3u);  // three materials

    // An empty second sub-mesh gives no element.
    Canvas& other = MakeCanvas("Other");
    Mesh& gap = MakeMesh("Gap", 3);
    // Written straight into the shared data, past its const accessor, while no renderer holds the
    // mesh yet, so no job can be reading it.
    const_cast<SharedMeshData&>(gap.GetSharedMeshData()).m_SubMeshes[1].indexCount = 0;
    MakeDrawingRenderer(ObjectOf(other), gap);
    RunCanvasFrame();
    EXPECT_EQ(DrawnVertices(other), 8u);
    EXPECT_EQ(other.GetBatchData().batches.size(), 2u);
}

TEST_F(CanvasRebuild, EveryMeshReferenceTheJobsTakeIsGivenBack)
{
    Canvas& canvas = MakeCanvas("Canvas");
    Mesh& a = MakeMesh("A", 1);
    Mesh& b = MakeMesh("B", 1);
    // Runs of one mesh with the other between them; the sort reorders them by material, so the
    // runs the geometry job gives back differ from the ones the fill took.
    std::vector<CanvasRenderer*> renderers;
    for (Mesh* mesh : {&a, &a, &a, &b, &a, &b, &b})
        renderers.push_back(&MakeDrawingRenderer(ObjectOf(canvas), *mesh));
    // The geometry job's data is released after each frame, so that references it still holds are
    // given back before the counts are read.
    auto frame = [&] {
        RunCanvasFrame();
        ReleaseCanvasGeometryJob(canvas.GetBatchData());
    };
    frame();
    // The baseline comes from after the first frame, not before it, so references that the
    // renderers keep for good are part of it. A reference lost or leaked by a later frame then
    // shows as a different count.
    const int32_t heldA = a.GetSharedMeshData().refCount.load();
    const int32_t heldB = b.GetSharedMeshData().refCount.load();
    for (int i = 0; i < 3; ++i)
    {
        renderers[size_t(i)]->SetColor(ColorRGBAf(1.0f, 0.5f, float(i) * 0.25f, 1.0f));
        frame();
        // Seven quads of 4 vertices: the counts below mean something only if the frame really drew
        // the meshes.
        EXPECT_EQ(DrawnVertices(canvas), 28u);
        EXPECT_EQ(a.GetSharedMeshData().refCount.load(), heldA);
        EXPECT_EQ(b.GetSharedMeshData().refCount.load(), heldB);
    }
}

// With group alpha 0 the rebuild ends with no batches at all, rather than with transparent ones.
// The second half raises the rebatch flag by hand, so it does not depend on SetAlpha marking the
// canvas.
TEST_F(CanvasRebuild, AnInvisibleCanvasRebuildsToNoBatches)
{
    Canvas& canvas = MakeCanvas("Canvas");
    CanvasGroup& group = Add<CanvasGroup>(ObjectOf(canvas));
    MakeDrawingRenderer(ObjectOf(canvas), MakeMesh("Quad", 1));
    group.SetAlpha(0.0f);
    RunCanvasFrame();
    EXPECT_TRUE(canvas.GetBatchData().batches.empty());
    group.SetAlpha(0.5f);
    canvas.GetRenderData().SetFlags(kCanvasRebatch);
    RunCanvasFrame();
    EXPECT_EQ(canvas.GetBatchData().batches.size(), 1u);
}

// The mesh is made with width 0 and still has 4 vertices. An overlay canvas drops it, giving 0
// drawn vertices, and a world canvas keeps all 4.
TEST_F(CanvasRebuild, AZeroWidthItemDrawsOnlyOnAWorldCanvas)
{
    struct Case
    {
        int32_t mode;
        uint32_t vertices;
    };
    for (const Case& c : {Case{kRenderModeOverlay, 0}, Case{kRenderModeWorld, 4}})
    {
        Canvas& canvas = MakeCanvas("Canvas");
        canvas.SetRenderMode(c.mode);
        MakeDrawingRenderer(ObjectOf(canvas), MakeMesh("Line", 1, 0.0f));
        RunCanvasFrame();
        EXPECT_EQ(DrawnVertices(canvas), c.vertices) << c.mode;
    }
}

TEST_F(CanvasRebuild, AMaterialNotInMemoryIsSkippedUntilItIsFound)
{
    Canvas& canvas = MakeCanvas("Canvas");
    CanvasRenderer& r = MakeDrawingRenderer(ObjectOf(canvas), MakeMesh("Quad", 1));
    // A reference to an object that is not in memory: the id map has no entry for it.
    Material& gone = MakeMaterial();
    // Read before the object is destroyed; afterwards the id is the one way to refer to it.
    const InstanceID id = gone.GetInstanceID();
    r.SetMaterial(&gone, 0);
    // Takes the material off the fixture's list so that it is not destroyed a second time at the
    // end. This relies on it being the last one made, so no other material may be created in
    // between.
    materials.pop_back();
    DestroySingleObject(&gone);
    RunCanvasFrame();
    EXPECT_EQ(DrawnVertices(canvas), 0u);
    // The object comes (back) under that id, as a load would bring it.
    Object* loaded = Object::Produce(Material::GetTypeStatic(), Material::GetTypeStatic(), id, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(loaded, nullptr);
    materials.push_back(static_cast<Material*>(loaded));
    // Nothing on the canvas changed when the object came back, so the rebuild has to be asked for.
    canvas.GetRenderData().SetFlags(kCanvasRebatch);
    RunCanvasFrame();
    EXPECT_EQ(DrawnVertices(canvas), 4u);
}

// Two numberings are checked. The order within the parent runs over the nested canvases, so First
// is 0 although the renderer Before stands ahead of it. The absolute depth runs over the renderers
// of the whole tree, through the nested canvases: 0, 1, 2, 3.
TEST_F(CanvasRebuild, SiblingNestedCanvasesAreOrderedAsMetAndNumberedInTheirGaps)
{
    Canvas& root = MakeCanvas("Root");
    CanvasRenderer& before = MakeDrawingRenderer(ObjectOf(root), MakeMesh("Quad", 1), "Before");
    Canvas& first = Add<Canvas>(MakeObject("First", &ObjectOf(root)));
    Canvas& second = Add<Canvas>(MakeObject("Second", &ObjectOf(root)));
    CanvasRenderer& inFirst = MakeDrawingRenderer(ObjectOf(first), MakeMesh("Quad", 1), "InFirst");
    CanvasRenderer& inSecond = MakeDrawingRenderer(ObjectOf(second), MakeMesh("Quad", 1), "InSecond");
    // Made last so that it is the last sibling under the root. Made before First or Second, it
    // would take a smaller depth and shift the others.
    CanvasRenderer& after = MakeDrawingRenderer(ObjectOf(root), MakeMesh("Quad", 1), "After");
    ASSERT_EQ(first.GetParentCanvas(), &root);
    RunCanvasFrame();
    EXPECT_EQ(first.GetOrderWithinParent(), 0.0f);
    EXPECT_EQ(second.GetOrderWithinParent(), 1.0f);
    ASSERT_EQ(root.GetNestedCanvases().size(), 2u);
    EXPECT_EQ(root.GetNestedCanvases()[0], &first);
    // Depth-first hierarchy order, the nested canvases' renderers where their placeholders stand.
    EXPECT_EQ(before.GetAbsoluteDepth(), 0);
    EXPECT_EQ(inFirst.GetAbsoluteDepth(), 1);
    EXPECT_EQ(inSecond.GetAbsoluteDepth(), 2);
    EXPECT_EQ(after.GetAbsoluteDepth(), 3);
    // Two placeholders in the root's items, each a batch of its own.
    size_t placeholders = 0;
    for (const CanvasRenderItem& item : root.GetRenderData().items)
        placeholders += item.nestedCanvas ? 1 : 0;
    EXPECT_EQ(placeholders, 2u);
    size_t nestedBatches = 0;
    for (const UI::CanvasBatch& batch : root.GetBatchData().batches)
        nestedBatches += batch.nestedCanvas ? 1 : 0;
    EXPECT_EQ(nestedBatches, 2u);
}

// RebuildAllCanvases does not build anything itself: it empties the batches and sub-batches and
// raises the flags, and the next frame does the work.
TEST_F(CanvasRebuild, AfterRebuildingAllCanvasesTheNextFrameRebuildsThem)
{
    Canvas& canvas = MakeCanvas("Canvas");
    MakeDrawingRenderer(ObjectOf(canvas), MakeMesh("Quad", 1));
    RunCanvasFrame();
    ASSERT_EQ(canvas.GetBatchData().batches.size(), 1u);
    RebuildAllCanvases();
    // Masked so that every bit of kCanvasRebuildAll must be set, while other flags may be set as
    // well.
    EXPECT_EQ(canvas.GetRenderData().flags & kCanvasRebuildAll, kCanvasRebuildAll);
    EXPECT_TRUE(canvas.GetBatchData().batches.empty());
    EXPECT_TRUE(canvas.GetBatchData().subBatches.empty());
    RunCanvasFrame();
    EXPECT_EQ(canvas.GetBatchData().batches.size(), 1u);
}
} // namespace
} // namespace uitests
