// The terrain renderer on the recording device: which patches a camera draws at which level and
// edge mask, the stitching of levels across patches and terrains, and the life of its buffers.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>
#include "Modules/Terrain/Data/TerrainData.h"
#include "Modules/Terrain/Rendering/PatchIndexStrips.h"
#include "Modules/Terrain/Rendering/QuadTreeNodeRenderer.h"
#include "Modules/Terrain/Rendering/TerrainRenderer.h"
#include "Modules/Terrain/Tests/TerrainTestObjectModel.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/Testing/Graphics/MeshTestSupport.h"
#include "Runtime/Transfer/ByteArrayCache.h"
#include "Runtime/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Transfer/SafeBinaryRead.h"
#include "Runtime/Transfer/SerializeMacros.h"
#include "Runtime/Transfer/StreamedBinaryWrite.h"

namespace terrainrenderertest
{
// The stored fields of a one-patch heightmap (17 × 17 samples, no coarser level), which no
// resolution change makes.
struct StoredSinglePatch
{
    // The patch has 16 intervals a side, so 17 samples and 17 × 17 = 289 heights, all zero. The
    // arrays below follow from that: one error for the one patch, and one minimum and one maximum
    // height.
    dynamic_array<int16_t> m_Heights = dynamic_array<int16_t>(17 * 17, int16_t(0), kMemTempAlloc);
    dynamic_array<float> m_PrecomputedError = dynamic_array<float>(1, 0.0f, kMemTempAlloc);
    dynamic_array<float> m_MinMaxPatchHeights = dynamic_array<float>(2, 0.0f, kMemTempAlloc);
    int32_t m_Width = 17;
    int32_t m_Height = 17;
    float m_Thickness = 1.0f;
    int32_t m_Levels = 0;
    Vector3f m_Scale = Vector3f(1.0f, 100.0f, 1.0f);
    // The name given here is Heightmap, the type that reads the data back, not this struct's own
    // name.
    DECLARE_SERIALIZE_NO_PPTR(Heightmap)
};
template<class TransferFunction>
void StoredSinglePatch::Transfer(TransferFunction& transfer)
{
    // The fields are laid out in this order both in the type tree and in the bytes, because
    // ReadSinglePatch runs this one function for both.
    transfer.SetVersion(2);
    TRANSFER(m_Heights);
    TRANSFER(m_PrecomputedError);
    TRANSFER(m_MinMaxPatchHeights);
    TRANSFER(m_Width);
    TRANSFER(m_Height);
    TRANSFER(m_Thickness);
    TRANSFER(m_Levels);
    TRANSFER(m_Scale);
}

// Fills the target with the one-patch heightmap by a round trip: the stored fields are written to
// memory, then the heightmap's own Transfer reads them back. Answers false if the writing doesn't
// complete or the read reports an error.
bool ReadSinglePatch(Heightmap& target)
{
    StoredSinglePatch source;
    TypeTree tree;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // The tree is generated from the same object that is written below, so it describes exactly
    // the layout of the bytes that the reader walks through.
    GenerateTypeTreeTransfer generate(tree, 0, &source, int32_t(sizeof(source)));
    generate.Transfer(source, "Base");
    ByteArrayCacheWriter sink(bytes);
    StreamedBinaryWrite write(0, false);
    write.GetCachedWriter().InitWrite(sink);
    write.Transfer(source, "Base");
    // Writing has to be completed before the bytes are used: their size is passed to the reader as
    // the length of the data.
    if (!write.GetCachedWriter().CompleteWriting())
        return false;
    SafeBinaryRead read;
    CachedReader& reader = read.Init(tree.Root(), 0, bytes.size(), 0, kMemDefault);
    ByteArrayCacheReader stream(bytes);
    reader.InitRead(stream, 0, bytes.size());
    target.Transfer(read);
    // The error state is taken before End closes the read, and the consistency check runs whatever
    // the answer is.
    const bool ok = !read.HasReadError();
    read.End();
    target.CheckConsistency();
    return ok;
}

// (x, y, level, edge mask) of a queued patch.
typedef std::tuple<int, int, int, int> DrawnPatch;

// A camera for both halves of the frame: the level choice reads its position from the LOD
// parameters and the culling parameters carry their own, so the two are set to the same point.
// Fields not set here keep their value-initialised state.
ScriptableCullingParameters CameraAt(const Vector3f& position, int32_t pixelHeight = 128)
{
    ScriptableCullingParameters camera = ScriptableCullingParameters();
    camera.cullingParameters.lodParameters.cameraPosition = position;
    camera.cullingParameters.lodParameters.fieldOfView = 60.0f;
    camera.cullingParameters.lodParameters.cameraPixelHeight = pixelHeight;
    camera.cullingParameters.position = position;
    camera.cullingParameters.sceneMask = kDefaultSceneCullingMask;
    camera.cameraProperties.cameraNear = 0.3f;
    return camera;
}

// Each test gets a fresh recording device, node renderer pool and strip cache. The tests share the
// lists of data and renderers, which TearDown empties, so a test that destroys one of these itself
// has to take it off its list.
class TerrainRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        environment.reset(new meshtest::MeshTest());
        terraintest::EnsureObjectModel();
        CreateQuadTreeNodeRendererPool();
        InitPatchIndexStripCache();
        GetRendererScene().Clear();
        // Calls made during the set-up are dropped, so the counts that the tests read start from
        // zero.
        environment->device.ClearCalls();
    }
    void TearDown() override
    {
        // The order runs from user to used: queued nodes point at patches and at their renderer,
        // so the scene goes first, then the renderers, then the terrain data, and last the caches
        // and the device that the set-up made first.
        GetRendererScene().Clear();
        renderers.clear();
        for (TerrainData* data : datas)
            if (data != nullptr)
                DestroySingleObject(data);
        CleanupPatchIndexStripCache();
        DestroyQuadTreeNodeRendererPool();
        environment.reset();
    }

    // A flat terrain of that resolution, one world unit per sample.
    TerrainData* NewData(int32_t resolution, const char* name = "Ground")
    {
        TerrainData* data = NewObject<TerrainData>();
        data->SetName(name);
        data->GetHeightmap().SetResolution(resolution);
        // 129 samples span 128 intervals, so a terrain of resolution 129 is 128 units wide.
        const float side = float(resolution - 1);
        data->GetHeightmap().SetSize(Vector3f(side, 100.0f, side));
        datas.push_back(data);
        return data;
    }
    TerrainRenderer& NewRenderer(TerrainData* data, const Vector3f& position = Vector3f(0, 0, 0))
    {
        // The renderer is given the data's instance ID, not a pointer, so it can find out later
        // that the data is gone. It is held through a unique_ptr, so the reference answered here
        // stays valid when the list grows.
        renderers.emplace_back(new TerrainRenderer(data->GetInstanceID(), position));
        return *renderers.back();
    }

    // One frame of the given renderers, as their owner runs it, then the preparation of every
    // queued patch's buffers. Answers the queued patches in queue order; the scene keeps them
    // until the next frame.
    std::vector<DrawnPatch> Frame(const ScriptableCullingParameters& camera, int32_t maximumLOD = 0, float pixelError = 5.0f,
                                  float splatDistance = 1000.0f)
    {
        GetRendererScene().Clear();
        // The three steps are separate loops because linked terrains look at each other's nodes.
        // Every renderer must have chosen its levels before any of them enforces the limit between
        // neighbours, and that must be finished before the patches are queued with their edge
        // masks.
        for (auto& r : renderers)
            r->ComputeLOD(camera, maximumLOD, pixelError, splatDistance);
        for (auto& r : renderers)
            r->EnforceNeighborLevels();
        // No base map is set here. With the fixture's single splat entry a patch is queued once,
        // so the length of the answer can be compared with a count of patches; a second entry
        // would list near patches twice.
        TerrainRenderSettings settings;
        settings.splatMaterials = splat.data();
        settings.splatMaterialCount = int32_t(splat.size());
        for (auto& r : renderers)
            r->Render(camera, settings);
        std::vector<DrawnPatch> drawn;
        RendererScene& scene = GetRendererScene();
        for (uint32_t i = 0; i < scene.GetIntermediateNodeCount(); ++i)
        {
            // The cast holds because the scene was cleared above and the terrain renderers alone
            // have queued nodes since.
            QuadTreeNodeRenderer* node = static_cast<QuadTreeNodeRenderer*>(scene.GetIntermediateNodes()[i].renderer);
            QuadTreeNodeData& patch = *node->GetPatchData();
            // Buffers are filled in this step and not while queueing, so a test that calls Render
            // without it sees no upload.
            node->GetTerrainRenderer()->PreparePatchBuffers(patch);
            drawn.emplace_back(patch.x, patch.z, patch.level, patch.stitchMask);
        }
        return drawn;
    }
    // Counts the vertex buffer fills since SetUp. Creating an index buffer doesn't add to it,
    // which lets the tests compare it directly with the number of patches drawn.
    size_t Uploads() const { return environment->device.Count("UpdateGpuBuffer"); }

    std::unique_ptr<meshtest::MeshTest> environment;
    // Raw pointers that TearDown destroys. A destroyed object left in this list would be destroyed
    // twice.
    std::vector<TerrainData*> datas;
    std::vector<std::unique_ptr<TerrainRenderer>> renderers;
    // One pass: patches within the splat distance draw once.
    std::vector<Material*> splat = {nullptr};
};

// High above the middle of a terrain 128 units wide, and so outside the box of every node. On flat
// ground nothing splits and the root is drawn alone.
const Vector3f kFarAbove(64.0f, 100000.0f, 64.0f);

TEST_F(TerrainRendererTest, NodesAreNumberedFinestLevelFirstWithTheRootLast)
{
    TerrainRenderer& renderer = NewRenderer(NewData(129));
    // 128 intervals in patches of 16 give 8 × 8 patches at level 0. Each level halves that, 4 × 4,
    // 2 × 2 and 1 × 1, so the root is at level 3 and there are 85 nodes.
    ASSERT_EQ(renderer.GetLevels(), 3);
    ASSERT_EQ(renderer.GetNodeCount(), size_t(64 + 16 + 4 + 1));
    EXPECT_EQ(renderer.GetPatchIndex(0, 0, 1), 64);
    // Level 1 starts after the 64 nodes of level 0 and its rows are 4 wide: 64 + 3 + 2 × 4 = 75.
    EXPECT_EQ(renderer.GetPatchIndex(3, 2, 1), 64 + 3 + 2 * 4);
    const QuadTreeNode& node = *renderer.GetNode(3, 2, 1);
    EXPECT_EQ(node.x, 3);
    EXPECT_EQ(node.z, 2);
    EXPECT_EQ(node.level, 1);
    // The mask stays at -1 until a frame works it out, which can't be mistaken for a real mask of
    // 0 to 15.
    EXPECT_EQ(node.stitchMask, -1);
    // Bounds in world space: the heightmap's box moved by the terrain position.
    TerrainRenderer& moved = NewRenderer(datas[0], Vector3f(1000, 5, -7));
    // Patch (0, 0) covers 0 to 16 on both axes, so its centre is at 8: 8 + 1000 = 1008 on x and 8
    // - 7 = 1 on z.
    EXPECT_FLOAT_EQ(moved.GetNode(0, 0, 0)->bounds.m_Center.x, 1008.0f);
    EXPECT_FLOAT_EQ(moved.GetNode(0, 0, 0)->bounds.m_Center.z, 1.0f);
    EXPECT_EQ(&renderer.GetRoot(), renderer.GetNode(0, 0, 3));
    EXPECT_EQ(renderer.GetNode(0, 0, 4), nullptr);
    EXPECT_EQ(renderer.GetNode(0, 0, -1), nullptr);
    EXPECT_EQ(renderer.GetNode(-1, 0, 0), nullptr);
    // The last column at level 0 is 7. With no neighbour set, a position outside the terrain has
    // no node.
    EXPECT_EQ(renderer.GetNode(8, 0, 0), nullptr);
}

TEST_F(TerrainRendererTest, ASinglePatchTerrainDrawsItsOneNodeAtFullResolution)
{
    TerrainData* data = NewData(33);
    // The one-patch fields replace the heightmap of resolution 33 before the renderer is made,
    // because the renderer builds its nodes from the heightmap it finds.
    ASSERT_TRUE(ReadSinglePatch(data->GetHeightmap()));
    ASSERT_EQ(data->GetHeightmap().GetLevels(), 0);
    TerrainRenderer& renderer = NewRenderer(data);
    ASSERT_EQ(renderer.GetNodeCount(), 1u);
    // All four sides are terrain edges with no coarser neighbour, so all four bits of the mask are
    // set: 15.
    EXPECT_EQ(Frame(CameraAt(Vector3f(8, 2, 8))), std::vector<DrawnPatch>{DrawnPatch(0, 0, 0, 15)});
}

TEST_F(TerrainRendererTest, TheMaximumLODIsClampedAndAtTheLevelCountOnlyTheRootDraws)
{
    NewRenderer(NewData(129));
    // A camera on the ground in the middle splits everything it can.
    const ScriptableCullingParameters camera = CameraAt(Vector3f(64, 0, 64));
    struct Case
    {
        int32_t maximumLOD;
        int finestLevel;
    };
    // The range is 0 to the level count, here 3: -1 is raised to 0 and 7 is lowered to 3.
    for (const Case& c : {Case{-1, 0}, Case{0, 0}, Case{2, 2}, Case{3, 3}, Case{7, 3}})
    {
        SCOPED_TRACE("maximum LOD " + std::to_string(c.maximumLOD));
        const std::vector<DrawnPatch> drawn = Frame(camera, c.maximumLOD, 0.0001f);
        ASSERT_FALSE(drawn.empty());
        // Starts above any level of this terrain, so the first patch replaces it.
        int finest = 99;
        for (const DrawnPatch& p : drawn)
            finest = std::min(finest, std::get<2>(p));
        EXPECT_EQ(finest, c.finestLevel);
        if (c.finestLevel == 3)
        {
            // At level 3 the root covers the whole terrain, so there is one patch and no side to
            // stitch.
            EXPECT_EQ(drawn, std::vector<DrawnPatch>{DrawnPatch(0, 0, 3, 15)});
        }
    }
}

TEST_F(TerrainRendererTest, ACameraInsideAPatchSplitsItAndANeighbourTwoLevelsCoarserIsSplitOnce)
{
    TerrainRenderer& renderer = NewRenderer(NewData(129));
    // Far from everything but inside level-0 patch (3, 0): a flat terrain has no error, so only
    // the boxes holding the camera split.
    const ScriptableCullingParameters camera = CameraAt(Vector3f(56, 0, 8));
    // The steps are called one by one here, and not through Frame, so that the states can be
    // checked before the neighbour limit changes them.
    renderer.ComputeLOD(camera, 0, 5.0f, 1000.0f);
    // The camera is at x = 56, and 56 / 16 = 3.5 puts it in column 3; z = 8 puts it in row 0. The
    // parents of that patch are (1, 0) at level 1 and (0, 0) at level 2, which must both be split
    // for it to be drawn.
    EXPECT_EQ(renderer.GetNode(3, 0, 0)->state, kQuadTreeNodeDrawn);
    EXPECT_EQ(renderer.GetNode(1, 0, 1)->state, kQuadTreeNodeSplit);
    EXPECT_EQ(renderer.GetNode(0, 0, 2)->state, kQuadTreeNodeSplit);
    // Beside (3, 0, 0) the terrain is drawn two levels coarser, by (1, 0, 2).
    EXPECT_EQ(renderer.GetNode(1, 0, 2)->state, kQuadTreeNodeDrawn);
    renderer.EnforceNeighborLevels();
    // The node covers x from 64 to 128 and touches the level-0 patch at x = 64. Splitting it once
    // puts level-1 patches there, a difference of one, so its children need no further split.
    EXPECT_EQ(renderer.GetNode(1, 0, 2)->state, kQuadTreeNodeSplit);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(renderer.GetChild(*renderer.GetNode(1, 0, 2), i)->state, kQuadTreeNodeDrawn) << i;
    // One level of difference stays and is stitched: (1, 1, 2) keeps its level beside (0, 1, 1).
    EXPECT_EQ(renderer.GetNode(1, 1, 2)->state, kQuadTreeNodeDrawn);

    // In the masks below a set bit keeps a side at full resolution, and a cleared bit stitches it
    // to a coarser neighbour.
    const std::vector<DrawnPatch> drawn = Frame(camera);
    // (3, 0, 0): its +x side borders the level-1 patch (2, 0, 1), so it is stitched; the -x, +y
    // sides border level-0 patches, and -y is the terrain's edge.
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), DrawnPatch(3, 0, 0, 0xF & ~(1 << kQuadTreePlusX))), drawn.end());
    // (2, 0, 1): its -x neighbour (1, 0, 1) is split, so that side is at full resolution.
    const auto coarse = std::find_if(drawn.begin(), drawn.end(), [](const DrawnPatch& p) { return std::get<0>(p) == 2 && std::get<1>(p) == 0 && std::get<2>(p) == 1; });
    // Has to stop the test, since the iterator is dereferenced next.
    ASSERT_NE(coarse, drawn.end());
    EXPECT_NE(std::get<3>(*coarse) & (1 << kQuadTreeMinusX), 0);
    // Every sample of the terrain is covered once: the drawn patches' areas add up.
    int64_t area = 0;
    // A patch of level n is 16 << n units wide. Here four patches of level 0, seven of level 1 and
    // two of level 2 add up to 4 × 256 + 7 × 1024 + 2 × 4096 = 16384, which is 128 × 128.
    for (const DrawnPatch& p : drawn)
        area += int64_t(16 << std::get<2>(p)) * (16 << std::get<2>(p));
    EXPECT_EQ(area, 128 * 128);
}

TEST_F(TerrainRendererTest, StitchingReachesAcrossNeighbouringTerrains)
{
    TerrainRenderer& left = NewRenderer(NewData(129, "Left"));
    TerrainRenderer& right = NewRenderer(NewData(129, "Right"), Vector3f(128, 0, 0));
    // The link is set from both sides, as each renderer looks across the seam through its own
    // neighbours. The first argument is the terrain towards -x and the third the one towards +x.
    left.SetNeighbors(nullptr, nullptr, &right, nullptr);
    right.SetNeighbors(&left, nullptr, nullptr, nullptr);
    TerrainRenderer* owner = nullptr;
    // Column 8 is one past the left terrain's last, so it wraps to column 0 of the right one, and
    // the owner tells the caller whose node it got. In the other direction column -1 becomes
    // column 7.
    EXPECT_EQ(left.GetNodeAndRenderer(8, 0, 0, owner), right.GetNode(0, 0, 0));
    EXPECT_EQ(owner, &right);
    EXPECT_EQ(right.GetNode(-1, 7, 0), left.GetNode(7, 7, 0));

    // On the left terrain's last column: the right terrain's first column of level-0 patches is
    // two levels coarser without the constraint.
    const std::vector<DrawnPatch> drawn = Frame(CameraAt(Vector3f(120, 0, 8)));
    // The camera is in the left terrain's patch (7, 0), drawn at level 0. The right terrain has to
    // split down to its level-1 patch (0, 0), the coarsest that may touch that one.
    EXPECT_EQ(right.GetNode(0, 0, 2)->state, kQuadTreeNodeSplit);
    EXPECT_EQ(right.GetNode(0, 0, 1)->state, kQuadTreeNodeDrawn);
    // The left patch at the seam is stitched towards the coarser right one.
    EXPECT_EQ(left.GetNode(7, 0, 0)->stitchMask & (1 << kQuadTreePlusX), 0);
    // The -x side borders patch (6, 0) of the same parent, which is also at level 0, so that side
    // stays at full resolution.
    EXPECT_EQ(left.GetNode(7, 0, 0)->stitchMask & (1 << kQuadTreeMinusX), 1 << kQuadTreeMinusX);
    EXPECT_FALSE(drawn.empty());
}

TEST_F(TerrainRendererTest, VertexBuffersAreFilledOnceUnlessTheErrorAwaitsItsRecompute)
{
    TerrainData* data = NewData(129);
    TerrainRenderer& renderer = NewRenderer(data);
    const ScriptableCullingParameters camera = CameraAt(kFarAbove);
    const size_t drawnCount = Frame(camera).size();
    // The first frame fills one vertex buffer for each patch drawn. The second draws the same
    // patches and finds them filled, so the count stands still.
    EXPECT_EQ(Uploads(), drawnCount);
    Frame(camera);
    EXPECT_EQ(Uploads(), drawnCount);

    // A deferred edit leaves the touched patches' errors at +infinity: they split to the finest
    // level and are filled again every frame until the errors are recomputed.
    const float raised = 0.5f;
    // The last argument defers the recompute of the errors. The sample is at 100 / 16 = 6.25,
    // inside patch (6, 6).
    ASSERT_TRUE(data->GetHeightmap().SetHeights(100, 100, 1, 1, &raised, 1, true));
    // The nodes hold errors and bounds of their own, so an edit of the heightmap has no effect on
    // the level choice until both are reloaded.
    renderer.ReloadPrecomputedError();
    renderer.ReloadBounds();
    std::vector<DrawnPatch> drawn = Frame(camera);
    int pending = 0;
    // No finite float is greater than the maximum, so this comparison picks out the patches whose
    // error is infinite.
    for (const DrawnPatch& p : drawn)
        if (renderer.GetNode(std::get<0>(p), std::get<1>(p), std::get<2>(p))->maximumHeightError > std::numeric_limits<float>::max())
        {
            ++pending;
            EXPECT_EQ(std::get<2>(p), 0);
        }
    // Without a pending patch the loop below would compare zero with zero and show nothing.
    ASSERT_GT(pending, 0);
    // Only the pending patches are filled again; the other patches drawn keep the buffers they got
    // in the frame above.
    for (int frame = 0; frame < 3; ++frame)
    {
        const size_t before = Uploads();
        Frame(camera);
        EXPECT_EQ(Uploads() - before, size_t(pending)) << "frame " << frame;
    }
    dynamic_array<int32_t> changed(kMemTempAlloc);
    // The list of changed patches is a required output that this test doesn't look at.
    data->GetHeightmap().ApplyDeferredPatchUpdates(changed);
    renderer.ReloadPrecomputedError();
    // This frame may still fill buffers, as the finite errors change which patches are drawn. The
    // count is therefore taken after it, and the frame that follows must add nothing.
    Frame(camera);
    const size_t before = Uploads();
    Frame(camera);
    EXPECT_EQ(Uploads(), before);
}

TEST_F(TerrainRendererTest, AnUnloadRecreatesIndexBuffersOnlyForTheMasksInUse)
{
    NewRenderer(NewData(129));
    TerrainRenderer& renderer = *renderers[0];
    // The camera inside one level-0 patch gives a mix of levels, and so several different masks to
    // compare.
    const ScriptableCullingParameters camera = CameraAt(Vector3f(56, 0, 8));
    std::set<int> masks;
    for (const DrawnPatch& p : Frame(camera))
        masks.insert(std::get<3>(p));
    ASSERT_GT(masks.size(), 1u);
    renderer.UnloadGfxResources();
    for (uint32_t mask = 0; mask < 16; ++mask)
        EXPECT_EQ(renderer.PeekIndexBuffer(mask), nullptr);
    EXPECT_EQ(renderer.GetPooledVertexBufferCount(), 0u);
    const size_t uploads = Uploads();
    const std::vector<DrawnPatch> drawn = Frame(camera);
    // Each vertex buffer was dropped by the unload, so each patch drawn is filled once more.
    EXPECT_EQ(Uploads() - uploads, drawn.size());
    // Checked in both directions: a mask in use has a buffer again, and a mask that no patch uses
    // has none.
    for (uint32_t mask = 0; mask < 16; ++mask)
        EXPECT_EQ(renderer.PeekIndexBuffer(mask) != nullptr, masks.count(int(mask)) != 0) << mask;
    // An index buffer holds the mask's triangle list.
    const uint32_t mask = uint32_t(*masks.begin());
    // Two bytes for each index, which is enough for the 289 vertices of a patch.
    EXPECT_EQ(renderer.PeekIndexBuffer(mask)->buffer->GetDesc().size, uint64_t(GetPatchTriangleList(mask).count) * 2);
}

TEST_F(TerrainRendererTest, PatchesBeyondTheSplatDistanceDrawWithTheBaseMapAloneAndNearOnesOncePerPass)
{
    NewRenderer(NewData(129));
    // The first two are the splat passes and the third is the base map, told apart below by their
    // instance IDs.
    Material* passes[3] = {Material::CreateMaterial(nullptr, 61), Material::CreateMaterial(nullptr, 61), Material::CreateMaterial(nullptr, 61)};
    splat = {passes[0], passes[1]};
    const ScriptableCullingParameters camera = CameraAt(Vector3f(8, 0, 8));
    GetRendererScene().Clear();
    TerrainRenderer& renderer = *renderers[0];
    // The splat distance is 20 on a terrain 128 units wide with the camera near one corner, so
    // there are patches on both sides of the limit.
    renderer.ComputeLOD(camera, 0, 5.0f, 20.0f);
    renderer.EnforceNeighborLevels();
    TerrainRenderSettings settings;
    settings.splatMaterials = splat.data();
    settings.splatMaterialCount = 2;
    settings.baseMapMaterial = passes[2];
    // This layer isn't kept: the nodes below are expected to report layer 0.
    settings.layer = 40;
    settings.castShadows = true;
    renderer.Render(camera, settings);
    int near = 0, far = 0;
    RendererScene& scene = GetRendererScene();
    for (uint32_t i = 0; i < scene.GetIntermediateNodeCount(); ++i)
    {
        const BaseRenderer& node = *scene.GetIntermediateNodes()[i].renderer;
        const int32_t material = node.GetMaterialID(0);
        const QuadTreeNode& patch = static_cast<const QuadTreeNode&>(*static_cast<const QuadTreeNodeRenderer&>(node).GetPatchData());
        // The flag on the patch and the material it was queued with must agree, for each node.
        EXPECT_EQ(patch.withinSplatDistance, material != passes[2]->GetInstanceID());
        // Counts the first pass alone, so a near patch is counted once although it is queued
        // twice.
        near += material == passes[0]->GetInstanceID();
        far += material == passes[2]->GetInstanceID();
        EXPECT_EQ(node.GetLayer(), 0);
    }
    EXPECT_GT(near, 0);
    EXPECT_GT(far, 0);
    // A near patch adds one node for each of the two splat passes and a far patch adds one for the
    // base map: 3 near and 5 far patches would make 11 nodes.
    EXPECT_EQ(int(scene.GetIntermediateNodeCount()), 2 * near + far);
    // The queued nodes refer to the materials, so the scene is emptied before those are destroyed.
    GetRendererScene().Clear();
    for (Material* m : passes)
        DestroySingleObject(m);
    // The list would otherwise keep pointers to destroyed materials.
    splat = {nullptr};
}

TEST_F(TerrainRendererTest, PatchMeshesAreNamedAndPlacedByPatch)
{
    TerrainData* data = NewData(129, "Hill");
    TerrainRenderer& renderer = NewRenderer(data);
    dynamic_array<PPtr<Mesh>> meshes(kMemTempAlloc);
    renderer.CreatePatchMeshes(meshes);
    ASSERT_EQ(meshes.size(), 64u);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            // The meshes come row by row, with x running fastest: patch (3, 2) is at 2 × 8 + 3 =
            // 19.
            Mesh* mesh = meshes[size_t(y * 8 + x)];
            ASSERT_NE(mesh, nullptr);
            EXPECT_EQ(std::string(mesh->GetName()), "Hill[" + std::to_string(x) + "][" + std::to_string(y) + "]");
            EXPECT_EQ(mesh->GetVertexCount(), 289u);
            EXPECT_EQ(mesh->GetHideFlags(), 61u);
            // Mask 15 is the strip with all four sides at full resolution. The meshes don't depend
            // on a camera, so no side is stitched.
            EXPECT_EQ(mesh->GetIndexCount(), GetPatchIndexStrip(15).count);
            EXPECT_FLOAT_EQ(mesh->GetBounds().m_Center.x, 16.0f * x + 8.0f);
            // The patch's y index runs along the world's z axis; row 7 has its centre at 16 × 7 +
            // 8 = 120.
            EXPECT_FLOAT_EQ(mesh->GetBounds().m_Center.z, 16.0f * y + 8.0f);
        }
    // The meshes belong to the caller, who has to destroy them.
    for (PPtr<Mesh>& mesh : meshes)
        DestroySingleObject(mesh);

    // The box query: strict overlap with the finest patches' world boxes.
    dynamic_array<TerrainPatchGeometry*> geometry(kMemTempAlloc);
    // The box is given by centre and half size, so it reaches from 15 to 25 on x and z. It crosses
    // the patch border at 16 on both axes and overlaps 2 × 2 patches.
    renderer.CollectPatchGeometry(geometry, AABB(Vector3f(20, 0, 20), Vector3f(5, 1, 5)));
    ASSERT_EQ(geometry.size(), 4u);
    EXPECT_EQ(geometry[0]->vertexCount, 289u);
    EXPECT_EQ(geometry[0]->positions.size(), 289u);
    EXPECT_EQ(geometry[0]->indexCount, GetPatchIndexStrip(15).count);
    // The last of the four is patch (1, 1), which covers 16 to 32, and vertex 288 is the last of
    // its 289, at the far corner.
    EXPECT_FLOAT_EQ(geometry[3]->positions[288].x, 32.0f);
    // The geometry is allocated for the caller, who must free it under the same memory label.
    for (TerrainPatchGeometry* g : geometry)
        TOVAN_DELETE(g, kMemVertexData);
}

TEST_F(TerrainRendererTest, NoBufferOutlivesTheRendererAndQueuedDrawsKeepTheirsUntilCleared)
{
    TerrainRenderer& renderer = NewRenderer(NewData(129));
    const ScriptableCullingParameters camera = CameraAt(Vector3f(56, 0, 8));
    Frame(camera);
    // The second frame needs fewer patches than the first, so the vertex buffers it no longer uses
    // go back to the pool and the pool isn't empty.
    Frame(CameraAt(kFarAbove));
    EXPECT_GT(renderer.GetPooledVertexBufferCount(), 0u);
    // The queued draws hold on to their buffers, so they have to go too before the counts can
    // match.
    GetRendererScene().Clear();
    renderers.clear();
    // Makes sure that the comparison below isn't zero against zero.
    EXPECT_GT(environment->device.Count("CreateGpuBuffer"), 0u);
    EXPECT_EQ(environment->device.Count("CreateGpuBuffer"), environment->device.Count("DeleteGpuBuffer"));
}

TEST_F(TerrainRendererTest, DestroyedTerrainDataDrawsNothing)
{
    TerrainData* data = NewData(129);
    TerrainRenderer& renderer = NewRenderer(data);
    const ScriptableCullingParameters camera = CameraAt(kFarAbove);
    ASSERT_FALSE(Frame(camera).empty());
    // Takes the vertex buffer away from the root, so that the null check below shows that none was
    // filled afterwards.
    renderer.UnloadGfxResources();
    DestroySingleObject(data);
    // The data is already destroyed, so TearDown must not find it in the list.
    datas.clear();
    EXPECT_EQ(renderer.ResolveTerrainData(), nullptr);
    EXPECT_TRUE(Frame(camera).empty());
    // A patch queued before the data went fills no buffer.
    QuadTreeNode& root = renderer.GetRoot();
    // Marks the vertices as needing a fill, the state of a patch that was queued but not yet
    // prepared.
    root.flags |= kPatchVerticesDirty;
    renderer.PreparePatchBuffers(root);
    EXPECT_EQ(root.vertexBuffer, nullptr);
    // Reloading, rebuilding and making meshes must all cope with the missing data; the mesh list
    // stays empty.
    renderer.ReloadAll();
    renderer.RebuildNodes();
    dynamic_array<PPtr<Mesh>> meshes(kMemTempAlloc);
    renderer.CreatePatchMeshes(meshes);
    EXPECT_TRUE(meshes.empty());
}
} // namespace terrainrenderertest
