/*
 * Checks how a canvas's pieces are given depths, sorted and merged into draw calls. Small
 * hand-placed quads with a material number and a rectangle are the input; the Depths helper runs
 * the depth step alone, while Build runs the sort and then the batch building on its result. Most
 * tests compare depths or draw call counts, and some look into the sub-batches, the records per
 * element or the property sheets. The fixture has to set up the property names before a build, and
 * it resets the colour space query that one test replaces.
 */
#include "Modules/UI/CanvasBatching.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <vector>
#include "Modules/UI/Tests/UITestElements.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace uitests
{
namespace
{
using UI::BatchElement;
using UI::CanvasBatchData;
using UI::ElementDrawRecord;

std::vector<int32_t> Depths(const std::vector<BatchElement>& elements, int32_t cellSize = 100)
{
    std::vector<int32_t> depths(elements.size());
    // The results are written through a raw pointer, so the vector needs its full size beforehand.
    // Entry i belongs to elements[i] in the order given, not in sorted order.
    UI::ComputeBatchElementDepths(elements.data(), int32_t(elements.size()), cellSize, depths.data());
    return depths;
}

// Sorts and builds, as the canvas's jobs do one after the other.
struct Build
{
    // Both outputs are sized before the body runs, since the two steps write through raw pointers.
    // The input stays unsorted; the sorted copy is what the build reads.
    explicit Build(const std::vector<BatchElement>& elements, ColorRGBAf tint = ColorRGBAf(1, 1, 1, 1), int32_t cellSize = 100)
        : sorted(elements.size()), records(elements.size())
    {
        UI::SortBatchElements(elements.data(), int32_t(elements.size()), sorted.data(), cellSize);
        UI::BuildCanvasBatches(data, sorted.data(), records.data(), int32_t(elements.size()), tint);
    }
    // A temporary such as Build(stacked) lives to the end of its full expression, so its draw call
    // count is read before this release.
    ~Build() { UI::ReleaseCanvasBatchData(data); }
    std::vector<int32_t> SortedMaterials() const
    {
        std::vector<int32_t> out;
        for (const BatchElement& e : sorted)
            out.push_back(e.material);
        return out;
    }
    // The used count, not the size of subBatches: a rebuild may reset the count to 0 and keep the
    // old entries for their sheets.
    int32_t DrawCalls() const { return data.usedSubBatchCount; }

    std::vector<BatchElement> sorted;
    std::vector<ElementDrawRecord> records;
    CanvasBatchData data;
};

class CanvasBatching : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // SetUp runs before each test but the registry outlives them, so it is created only when
        // absent, and before the names that go into it.
        if (!FastPropertyName::RegistryExists())
            FastPropertyName::InitializeRegistry();
        UI::InitializeCanvasBatchPropertyNames();
    }
    // Keeps the linear query of the tint test from leaking into the tests after it.
    void TearDown() override { SetActiveColorSpaceQuery(nullptr); }
};

TEST_F(CanvasBatching, OverlapWithAnIncompatiblePieceRaisesTheDepthAndSplitsDrawCalls)
{
    // A and C share material 1; B (material 2) lies over A, and C over B only.
    const std::vector<BatchElement> stacked = {Quad(1, 0, 0, 10, 10), Quad(2, 5, 5, 10, 10), Quad(1, 12, 12, 10, 10)};
    // A covers 0 to 10, B 5 to 15 and C 12 to 22 on both axes. B meets A and rises to 1; C misses
    // A but meets B and rises to 2, so B stays between the two pieces of material 1.
    EXPECT_EQ(Depths(stacked), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(Build(stacked).DrawCalls(), 3);

    // C away from everything sorts next to A and joins its draw call.
    const std::vector<BatchElement> apart = {Quad(1, 0, 0, 10, 10), Quad(2, 5, 5, 10, 10), Quad(1, 300, 300, 10, 10)};
    EXPECT_EQ(Depths(apart), (std::vector<int32_t>{0, 1, 0}));
    Build build(apart);
    EXPECT_EQ(build.SortedMaterials(), (std::vector<int32_t>{1, 1, 2}));
    EXPECT_EQ(build.DrawCalls(), 2);
    ASSERT_EQ(build.data.batches.size(), 2u);
    EXPECT_EQ(build.data.batches[0].subBatchCount, 1);
    // Two quads of four vertices each, merged into one draw.
    EXPECT_EQ(build.data.subBatches[0].vertexCount, 8u);
}

TEST_F(CanvasBatching, DepthRulesOfTheGrid)
{
    struct Case
    {
        const char* name;
        std::vector<BatchElement> elements;
        std::vector<int32_t> depths;
    };
    // Cells are 100 units wide here. In the third case the first quad spans 90 to 110 and so
    // reaches into the second cell on each axis, where the other one, from 105 to 125, lies; they
    // overlap from 105 to 110.
    const Case cases[] = {
        {"touching along an edge is no overlap", {Quad(1, 0, 0, 10, 10), Quad(2, 10, 0, 10, 10)}, {0, 0}},
        {"a compatible overlap shares the depth", {Quad(1, 0, 0, 10, 10), Quad(1, 5, 5, 10, 10)}, {0, 0}},
        {"pieces in different cells still meet", {Quad(1, 90, 90, 20, 20), Quad(2, 105, 105, 20, 20)}, {0, 1}},
        // Only the entries of the greatest overlapped depth decide: the compatible top piece
        // lets the last one share depth 1 although an incompatible one lies below.
        {"only the highest overlapped depth is tested", {Quad(2, 0, 0, 10, 10), Quad(1, 0, 0, 10, 10), Quad(1, 2, 2, 5, 5)}, {0, 1, 1}},
        {"a piece covering no cell takes the offset", {Quad(1, 0, 0, 10, 10), Quad(2, 100, 0, 0, 10)}, {0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Depths(c.elements), c.depths) << c.name;
}

TEST_F(CanvasBatching, OffPlaneRunsTakeDepthsOfTheirOwnAndCutTheGrid)
{
    // Five stacked pieces of alternating materials reach depth 4.
    std::vector<BatchElement> elements;
    for (int i = 0; i < 5; ++i)
        elements.push_back(Quad(1 + i % 2, 0, 0, 10, 10));
    // These three share material, place and size, yet each takes a new depth, 5, 6 and 7, because
    // they are not flat.
    for (int i = 0; i < 3; ++i)
    {
        elements.push_back(Quad(1, 0, 0, 10, 10));
        elements.back().flat = false;
    }
    // Overlaps nothing after the run, yet lands above it; the piece after it overlaps a piece
    // from before the run and is not raised by it.
    elements.push_back(Quad(2, 500, 500, 10, 10));
    elements.push_back(Quad(1, 0, 0, 10, 10));
    // Depths after the run start at 8. The last two pieces do not overlap each other, so both get
    // 8.
    EXPECT_EQ(Depths(elements), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 8}));
}

TEST_F(CanvasBatching, HostileRectsGetTheirOwnDepthWithoutAHang)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<BatchElement> elements = {Quad(1, 0, 0, 10, 10), Quad(1, nan, 0, 10, 10), Quad(1, 0, 0, 10, 10)};
    // The third quad matches the first in place and material but gets 2, not 0: a NaN rect cuts
    // the grid for what follows as well.
    EXPECT_EQ(Depths(elements), (std::vector<int32_t>{0, 1, 2}));

    // A rect a billion units wide over ordinary ones, with cells of one unit: the grid widens its
    // cells, and the depths are those of the overlaps.
    elements = {Quad(1, 0, 0, 10, 10), Quad(2, -5e8f, -5e8f, 1e9f, 1e9f), Quad(1, 3, 3, 2, 2), Quad(2, 40, 40, 5, 5)};
    // The wide quad lies over the first one and gets 1. The third, of the other material, lies
    // inside it and gets 2; the fourth shares its material and stays at 1. In depth order the
    // materials run 1, 2, 2, 1, hence three draws.
    EXPECT_EQ(Depths(elements, 1), (std::vector<int32_t>{0, 1, 2, 1}));
    Build build(elements, ColorRGBAf(1, 1, 1, 1), 1);
    EXPECT_EQ(build.DrawCalls(), 3);
}

TEST_F(CanvasBatching, ClipRectsWithinTheToleranceShareADrawCall)
{
    struct Case
    {
        float offset;
        int32_t drawCalls;
    };
    // Adding 1e-7 to 1.0f still gives a different float, one step above 1, so the second case
    // tests the tolerance and not plain equality.
    for (const Case& c : {Case{1e-5f, 2}, Case{1e-7f, 1}})
    {
        std::vector<BatchElement> elements = {Quad(1, 0, 0, 10, 10), Quad(1, 20, 0, 10, 10)};
        for (BatchElement& e : elements)
            e.rectClipping = true;
        elements[0].clipRect = Rectf(1.0f, 2.0f, 30.0f, 40.0f);
        elements[1].clipRect = Rectf(1.0f + c.offset, 2.0f, 30.0f, 40.0f);
        Build build(elements);
        // Differing clip rects split the sub-batch only; the batch stays one in both cases.
        EXPECT_EQ(build.data.batches.size(), 1u) << c.offset;
        EXPECT_EQ(build.DrawCalls(), c.drawCalls) << c.offset;
    }
}

// Each sub-batch binds one alpha texture: pieces with different ones never share a draw call.
TEST_F(CanvasBatching, PiecesWithDifferentAlphaTexturesDrawApart)
{
    std::vector<BatchElement> elements = {Quad(1, 0, 0, 10, 10), Quad(1, 20, 0, 10, 10)};
    elements[0].alphaTexture = 7;
    elements[1].alphaTexture = 8;
    EXPECT_EQ(UI::GetBatchBreakReason(elements[0], elements[1]), UI::kBatchBreakTexture);
    Build build(elements);
    EXPECT_EQ(build.DrawCalls(), 2);
    // With equal alpha textures the same pieces merge, which shows that nothing else kept them
    // apart.
    elements[1].alphaTexture = 7;
    Build same(elements);
    EXPECT_EQ(same.DrawCalls(), 1);
}

TEST_F(CanvasBatching, SubBatchesStayWithinSixteenBitVertexReach)
{
    struct Case
    {
        uint32_t first, second;
        int32_t drawCalls;
    };
    // 40000 + 30000 = 70000 goes past 65535 and splits, while 30000 + 35535 = 65535 just fits.
    for (const Case& c : {Case{40000, 30000, 2}, Case{30000, 35535, 1}})
    {
        std::vector<BatchElement> elements = {Quad(1, 0, 0, 10, 10), Quad(1, 20, 0, 10, 10)};
        elements[0].vertexCount = elements[0].subMesh.vertexCount = c.first;
        elements[1].vertexCount = elements[1].subMesh.vertexCount = c.second;
        Build build(elements);
        EXPECT_EQ(build.DrawCalls(), c.drawCalls) << c.first << " + " << c.second;
        if (c.drawCalls == 2)
        {
            EXPECT_EQ(build.data.subBatches[1].firstVertex, c.first);
            EXPECT_EQ(build.records[1].subBatchFirstVertex, c.first);
            // Twelve bytes are the six 16-bit indices of the first quad; only the vertex counts
            // were raised.
            EXPECT_EQ(build.data.subBatches[1].firstIndexByte, 12u);
        }
    }
}

TEST_F(CanvasBatching, APieceBeyondSixteenBitReachIsNotDrawnAndTheBuildEnds)
{
    std::vector<BatchElement> elements = {Quad(1, 0, 0, 10, 10), Quad(1, 20, 0, 10, 10), Quad(1, 40, 0, 10, 10)};
    // At 70000 vertices the piece would not fit even into an empty sub-batch, so starting a new
    // one cannot help. It is skipped, and its neighbours merge into 4 + 4 = 8 vertices.
    elements[1].vertexCount = elements[1].subMesh.vertexCount = 70000;
    Build build(elements);
    EXPECT_EQ(build.DrawCalls(), 1);
    EXPECT_FALSE(build.records[1].drawn);
    EXPECT_TRUE(build.records[0].drawn);
    EXPECT_TRUE(build.records[2].drawn);
    EXPECT_EQ(build.data.subBatches[0].vertexCount, 8u);
}

TEST_F(CanvasBatching, VertexTintIsQuantisedAndLinearWhenTheProjectIs)
{
    std::vector<BatchElement> elements = {Quad(1, 0, 0, 10, 10)};
    elements[0].color = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.8f);
    elements[0].alphaMultiplier = 0.5f;
    {
        Build build(elements, ColorRGBAf(1, 1, 1, 0.5f));
        // The tint's alpha goes through 8 bits first: 0.5 * 255 = 127.5 becomes 128. Then 128 /
        // 255 * 0.8 * 0.5 is about 0.2008, where unrounded factors would give 0.2.
        EXPECT_FLOAT_EQ(build.records[0].color.a, 128.0f / 255.0f * 0.8f * 0.5f);
        EXPECT_FLOAT_EQ(build.records[0].color.r, 0.5f);
    }
    SetActiveColorSpaceQuery([]() -> int32_t { return kLinearColorSpace; });
    Build linear(elements, ColorRGBAf(1, 1, 1, 0.5f));
    // 0.5 in sRGB is about 0.214 in linear light. Alpha is not converted.
    EXPECT_NEAR(linear.records[0].color.r, 0.214f, 0.001f);
    EXPECT_FLOAT_EQ(linear.records[0].color.a, 128.0f / 255.0f * 0.8f * 0.5f);
}

TEST_F(CanvasBatching, AnEmptyArrayGivesNoBatchAndTheInvalidBox)
{
    Build build({});
    EXPECT_TRUE(build.data.batches.empty());
    EXPECT_EQ(build.DrawCalls(), 0);
    // An inverted box, with its minimum above its maximum, is the empty value: the first point
    // added replaces both.
    EXPECT_EQ(build.data.bounds.m_Min.x, std::numeric_limits<float>::infinity());
    EXPECT_EQ(build.data.bounds.m_Max.z, -std::numeric_limits<float>::infinity());
}

TEST_F(CanvasBatching, APlaceholderIsABatchOfItsOwnBetweenBatchesOfOneMaterial)
{
    BatchElement placeholder = Quad(0, 0, 0, 10, 10);
    placeholder.nestedCanvas = true;
    const std::vector<BatchElement> elements = {Quad(1, 0, 0, 10, 10), placeholder, Quad(1, 0, 0, 10, 10)};
    Build build(elements);
    ASSERT_EQ(build.data.batches.size(), 3u);
    EXPECT_TRUE(build.data.batches[1].nestedCanvas);
    // The nested canvas holds a place in the order but adds no geometry, so three batches give two
    // draw calls.
    EXPECT_EQ(build.data.batches[1].subBatchCount, 0);
    EXPECT_FALSE(build.records[1].drawn);
    EXPECT_EQ(build.data.batches[0].material, 1);
    EXPECT_EQ(build.data.batches[2].material, 1);
    EXPECT_EQ(build.DrawCalls(), 2);
}

TEST_F(CanvasBatching, ASheetStillHeldElsewhereIsReplacedAndAnUnsharedOneRefilled)
{
    UI::CanvasBatchData data;
    std::vector<BatchElement> elements = {Quad(1, 0, 0, 10, 10)};
    elements[0].texture = 7;
    std::vector<BatchElement> sorted(1);
    std::vector<ElementDrawRecord> records(1);
    // Build would release the sheets at its end, so this test keeps one batch data across builds.
    // Only the batches and the used count are reset; the sub-batches keep their sheets for reuse.
    auto build = [&]() {
        data.batches.clear();
        data.usedSubBatchCount = 0;
        UI::SortBatchElements(elements.data(), 1, sorted.data(), 100);
        UI::BuildCanvasBatches(data, sorted.data(), records.data(), 1, ColorRGBAf(1, 1, 1, 1));
    };
    build();
    ShaderPropertySheet* first = data.subBatches[0].sheet;
    ASSERT_NE(first, nullptr);
    const int32_t count = first->GetPropertyCount();
    EXPECT_GE(count, 6);

    // Held only by the batch data: the same sheet, cleared and filled again.
    build();
    EXPECT_EQ(data.subBatches[0].sheet, first);
    EXPECT_EQ(first->GetPropertyCount(), count);

    // A render command holds it: the batch takes a new sheet, the old keeps its values.
    first->Retain();
    const std::vector<uint8_t> before(first->GetValueData(), first->GetValueData() + first->GetValueSize());
    // A changed texture makes the next build's values differ, so a refill of the held sheet would
    // show in the byte comparison.
    elements[0].texture = 9;
    build();
    EXPECT_NE(data.subBatches[0].sheet, first);
    // The batch has let go of the old sheet, leaving just the reference taken above.
    EXPECT_EQ(first->GetRefCount(), 1);
    EXPECT_EQ(std::vector<uint8_t>(first->GetValueData(), first->GetValueData() + first->GetValueSize()), before);
    first->Release();
    UI::ReleaseCanvasBatchData(data);
    EXPECT_TRUE(data.subBatches.empty());
}
} // namespace
} // namespace uitests
