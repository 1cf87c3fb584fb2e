// Mesh shapes: where new particles land on a mesh by placement mode, the push along the normal,
// the mesh colours they take, the blocks an emission writes, the vertex fetch with a skinning
// record, the searched area pick against the walk it stands for, and the hold on the mesh's data
// from an update's preparation to its completion; the colour slots a mesh renderer's materials give.
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Modules/ShapeMeshSource.h"
#include "Modules/ParticleSystem/Modules/ShapeModule.h"
#include "Modules/ParticleSystem/Tests/ParticleQuadTestSupport.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/Skinning/SkinningInfo.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Graphics/MeshTestSupport.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "Runtime/Testing/Shaders/MaterialTestSupport.h"
#include <gtest/gtest.h>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr size_t kStatisticsCount = 40000;
// With 40000 draws a share of one half has a standard deviation of 0.0025, so this allows six of
// them. It is still far narrower than the gap between the 0.5 and 0.75 that the placement modes
// are told apart by.
constexpr double kShareTolerance = 0.015;

// What an emission left in the particle store, index for index. The lists also hold the particles
// before the first new one and the padding up to a multiple of four, so a reader must limit itself
// to the particles it asked for.
struct Placed
{
    std::vector<Vector3f> positions;
    std::vector<Vector3f> directions;
    std::vector<ColorRGBA32> colors;
};

// Gives each test one shape and the meshes it makes. A test builds a mesh, points the shape at it
// with UseMesh, sets further shape fields if it needs them and calls Emit, which takes and drops
// the hold on the mesh data itself.
class MeshEmission : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Meshes = std::make_unique<meshtest::MeshTest>();
        playertests::EnsurePlayerObjectModel();
    }
    void TearDown() override
    {
        // The shape is a member and outlives this function, so it has to let go of its mesh before
        // the meshes are destroyed. The mesh test environment, set up first, goes last.
        shape.DetachFromMesh();
        for (Mesh* mesh : m_Made)
            meshtest::DestroyMesh(mesh);
        m_Meshes.reset();
    }

    // A mesh of one triangle list, with normals (0, 0, 1) unless given.
    Mesh* MakeMesh(const std::vector<Vector3f>& positions, const std::vector<uint16_t>& indices, std::vector<Vector3f> normals = {},
                   const std::vector<ColorRGBA32>& colors = {})
    {
        Mesh* mesh = meshtest::NewMesh();
        // Recorded at once, so TearDown destroys the mesh even when an ASSERT ends the test early.
        m_Made.push_back(mesh);
        mesh->SetVertices(positions.data(), uint32_t(positions.size()));
        // `normals` is taken by value so that the default can be filled in here, one for each
        // vertex.
        if (normals.empty())
            normals.assign(positions.size(), Vector3f(0.0f, 0.0f, 1.0f));
        mesh->SetNormals(normals.data(), uint32_t(normals.size()));
        if (!colors.empty())
            mesh->SetColors32(colors.data(), uint32_t(colors.size()));
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function
        // returning a pointer cannot do.
        EXPECT_TRUE(mesh->SetIndices16(indices.data(), uint32_t(indices.size()), 0, kMeshTopologyTriangles));
        return mesh;
    }
    // `shape` on `mesh` with `placement`: the rest of the shape leaves the points where they are.
    void UseMesh(Mesh* mesh, int32_t placement)
    {
        shape.type = kMesh;
        shape.m_Mesh = PPtr<Mesh>(mesh);
        shape.placementMode = placement;
        // Drops the source resolved earlier, so the next AcquireMeshData resolves it under the new
        // settings. Tests rely on this when they use one mesh with several placements in turn.
        shape.ClearCachedMesh();
    }
    // `count` particles from `first` on the held mesh, with a fixed seed; every particle starts at
    // `start` with colour `color`.
    Placed Emit(size_t count, size_t first = 0, const Vector3f& start = Vector3f(0.0f, 0.0f, 0.0f), ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255))
    {
        ParticleSystemParticles particles;
        ResetParticles(particles, first + count);
        // The padding gets the start values too, because emission works on whole blocks of four: 6
        // particles from index 8 end at 14, and slots up to 16 are filled.
        for (size_t i = 0; i < RoundUpParticleCount(first + count, 4); ++i)
        {
            particles.Channel(kParticlePositionX)[i] = start.x;
            particles.Channel(kParticlePositionY)[i] = start.y;
            particles.Channel(kParticlePositionZ)[i] = start.z;
            particles.Colors()[i] = color;
        }
        Matrix4x4f identity;
        identity.SetIdentity();
        // The hold must come before Start: without it a mesh shape places nothing, and the checks
        // would read back the start values.
        EXPECT_TRUE(shape.AcquireMeshData(identity));
        Matrix3x3f rotation;
        rotation.SetIdentity();
        // Seeded before each emission, so the outcome does not depend on how many draws earlier
        // calls made.
        shape.random.SetSeed(1234);
        shape.Start(Vector3f(1.0f, 1.0f, 1.0f), particles, 0.0f, 0.0f, rotation, first, true, uint32_t(count));
        shape.ReleaseMeshData();
        Placed out;
        // The padding is copied out as well, so a test can see which blocks were written.
        for (size_t i = 0; i < RoundUpParticleCount(first + count, 4); ++i)
        {
            out.positions.push_back(Vector3f(particles.Channel(kParticlePositionX)[i], particles.Channel(kParticlePositionY)[i], particles.Channel(kParticlePositionZ)[i]));
            out.directions.push_back(Vector3f(particles.Channel(kParticleVelocityX)[i], particles.Channel(kParticleVelocityY)[i], particles.Channel(kParticleVelocityZ)[i]));
            out.colors.push_back(particles.Colors()[i]);
        }
        return out;
    }

    ShapeModule shape;

private:
    std::unique_ptr<meshtest::MeshTest> m_Meshes;
    std::vector<Mesh*> m_Made;
};

// Two separate triangles: areas 3 (x below 5) and 1 (x from 10).
const std::vector<Vector3f> kTwoTriangles = {{0, 0, 0}, {3, 0, 0}, {0, 2, 0}, {10, 0, 0}, {11, 0, 0}, {10, 2, 0}};
// The triangles share no vertex, so the x of a point tells which triangle it came from, even for a
// point exactly on a corner.
const std::vector<uint16_t> kTwoTriangleIndices = {0, 1, 2, 3, 4, 5};

// The fraction of the first `count` positions that pass `test`. The count is passed in because the
// list may be longer by its padding. `test` is a plain function pointer, so only lambdas that
// capture nothing fit.
double ShareWhere(const Placed& placed, size_t count, bool (*test)(const Vector3f&))
{
    size_t n = 0;
    for (size_t i = 0; i < count; ++i)
        n += test(placed.positions[i]) ? 1 : 0;
    return double(n) / double(count);
}
} // namespace

TEST_F(MeshEmission, ShareOfEachTriangleByPlacement)
{
    struct Case
    {
        const char* label;
        int32_t placement;
        double largerShare;
    };
    // Vertex placement picks triangles alike whatever their area; the other two by area.
    const Case cases[] = {{"triangle", kPlacementTriangle, 0.75}, {"edge", kPlacementEdge, 0.75}, {"vertex", kPlacementVertex, 0.5}};
    // One mesh serves all three rows; only the placement changes. By area the larger triangle gets
    // 3 / (3 + 1) = 0.75 of the points, by plain choice 0.5.
    Mesh* mesh = MakeMesh(kTwoTriangles, kTwoTriangleIndices);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        UseMesh(mesh, c.placement);
        const Placed placed = Emit(kStatisticsCount);
        EXPECT_NEAR(ShareWhere(placed, kStatisticsCount, [](const Vector3f& p) { return p.x < 5.0f; }), c.largerShare, kShareTolerance);
        // Every corner has z = 0, so any weighting of them gives exactly 0 and no tolerance is
        // needed.
        for (size_t i = 0; i < kStatisticsCount; ++i)
            ASSERT_EQ(placed.positions[i].z, 0.0f) << "on the mesh's plane";
    }
}

TEST_F(MeshEmission, VertexPlacementPutsAThirdOnEachCorner)
{
    // A single triangle takes the choice of triangle out of the result, leaving only the choice of
    // corner.
    UseMesh(MakeMesh({{0, 0, 0}, {3, 0, 0}, {0, 4, 0}}, {0, 1, 2}), kPlacementVertex);
    const Placed placed = Emit(kStatisticsCount);
    size_t corners[3] = {};
    for (size_t i = 0; i < kStatisticsCount; ++i)
    {
        const Vector3f& p = placed.positions[i];
        // Names the corner by a coordinate no other corner has: x = 3 for corner 1, y = 4 for
        // corner 2, both 0 for corner 0. Anything else gives -1 and fails the next line. The
        // comparisons are exact because vertex placement takes a corner's position without
        // blending.
        const int corner = p.x == 3.0f ? 1 : (p.y == 4.0f ? 2 : (p.x == 0.0f && p.y == 0.0f ? 0 : -1));
        ASSERT_GE(corner, 0) << "exactly on a corner: " << p.x << ", " << p.y;
        ++corners[corner];
    }
    for (size_t n : corners)
        EXPECT_NEAR(double(n) / kStatisticsCount, 1.0 / 3.0, kShareTolerance);
}

TEST_F(MeshEmission, EdgePlacementPutsAThirdOnEachEdgeWhateverItsLength)
{
    // Sides of 3, 5 and 4 tell an equal choice from one by length: by length the shares would be
    // 0.25, 0.42 and 0.33, and the first two would miss a third by far more than the tolerance.
    UseMesh(MakeMesh({{0, 0, 0}, {3, 0, 0}, {0, 4, 0}}, {0, 1, 2}), kPlacementEdge);
    const Placed placed = Emit(kStatisticsCount);
    size_t edges[3] = {};
    for (size_t i = 0; i < kStatisticsCount; ++i)
    {
        const Vector3f& p = placed.positions[i];
        // The first match wins, so a point on a corner is counted once, for the edge tested
        // earlier. Such points are too rare to move the shares.
        if (std::fabs(p.y) < 1e-5f)
            ++edges[0];  // the leg of 3
        else if (std::fabs(4.0f * p.x + 3.0f * p.y - 12.0f) < 1e-4f)
            ++edges[1];  // the hypotenuse
        else
        {
            ASSERT_LT(std::fabs(p.x), 1e-5f) << "on an edge: " << p.x << ", " << p.y;
            ++edges[2];  // the leg of 4
        }
    }
    for (size_t n : edges)
        EXPECT_NEAR(double(n) / kStatisticsCount, 1.0 / 3.0, kShareTolerance);
}

TEST_F(MeshEmission, TheNormalOffsetPushesAlongTheNormal)
{
    // A flat square facing +Y.
    const std::vector<Vector3f> positions = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
    // The winding agrees with the normals: the first triangle's edges to (1, 0, 1) and to (1, 0,
    // 0) have the cross product (0, 1, 0).
    Mesh* mesh = MakeMesh(positions, {0, 2, 1, 0, 3, 2}, std::vector<Vector3f>(4, Vector3f(0.0f, 1.0f, 0.0f)));
    for (const float offset : {0.5f, -0.5f})
        for (const int32_t placement : {kPlacementVertex, kPlacementEdge, kPlacementTriangle})
        {
            SCOPED_TRACE(testing::Message() << "offset " << offset << ", placement " << placement);
            UseMesh(mesh, placement);
            // The square lies at y = 0 and the particles start there, so the offset alone decides
            // the y read back.
            shape.m_MeshNormalOffset = offset;
            const Placed placed = Emit(64);
            for (size_t i = 0; i < 64; ++i)
            {
                ASSERT_FLOAT_EQ(placed.positions[i].y, offset);
                // This holds for the offset of -0.5 too: a negative offset moves the start behind
                // the surface but does not turn the direction round.
                ASSERT_NEAR(placed.directions[i].y, 1.0f, 1e-5f) << "the start direction is the normal";
            }
        }
}

TEST_F(MeshEmission, ParticleColoursTimesTheMeshColours)
{
    struct Case
    {
        const char* label;
        bool vertexColors;
        bool useMeshColors;
        uint8_t meshByte, startByte, expected;
    };
    // The product is taken on a scale of 255: 128 * 128 / 255 = 64.25, stored as 64, and 255
    // leaves a colour as it is. In the last two rows no mesh colour takes part, so the start
    // colour of 200 must come through unchanged.
    const Case cases[] = {
        {"128 times 128", true, true, 128, 128, 64},
        {"255 times 255", true, true, 255, 255, 255},
        {"mesh colours off", true, false, 128, 200, 200},
        {"a mesh without colours", false, true, 0, 200, 200},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        const std::vector<ColorRGBA32> colors(6, ColorRGBA32(c.meshByte, c.meshByte, c.meshByte, c.meshByte));
        for (const int32_t placement : {kPlacementVertex, kPlacementTriangle})
        {
            // A new mesh for every combination, with an empty colour list when the row wants none;
            // MakeMesh then leaves the colours unset.
            UseMesh(MakeMesh(kTwoTriangles, kTwoTriangleIndices, {}, c.vertexColors ? colors : std::vector<ColorRGBA32>()), placement);
            shape.m_UseMeshColors = c.useMeshColors;
            const Placed placed = Emit(8, 0, Vector3f(0.0f, 0.0f, 0.0f), ColorRGBA32(c.startByte, c.startByte, c.startByte, c.startByte));
            // Interpolated colours lose up to a step per corner to the truncated byte weights.
            const int tolerance = placement == kPlacementTriangle && c.vertexColors && c.useMeshColors ? 3 : 0;
            for (size_t i = 0; i < 8; ++i)
            {
                // Red and alpha are both checked, since alpha is multiplied like the other
                // channels and not carried over.
                EXPECT_NEAR(placed.colors[i].r, c.expected, tolerance) << placement;
                EXPECT_NEAR(placed.colors[i].a, c.expected, tolerance) << placement;
            }
        }
    }
}

TEST(MeshColorBlend, ThirdsOfRedGreenAndBlue)
{
    // Red is the lowest byte and alpha the highest, so these are opaque red, green and blue.
    const uint32_t corners[3] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u};
    const float thirds[3] = {1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f};
    // Each weight byte is 85; alpha adds three times 85.
    EXPECT_EQ(BlendMeshColors(corners, thirds), 0xFF555555u);
    // A weight of 1 has to return its corner unchanged, with the two zero weights adding nothing
    // to any channel.
    const float one[3] = {1.0f, 0.0f, 0.0f};
    EXPECT_EQ(BlendMeshColors(corners, one), 0xFF0000FFu);
}

TEST_F(MeshEmission, AnEmissionWritesWholeBlocksFromItsFirstIndex)
{
    // The triangle lies at z = 5 and the particles start at 100, so 105 marks a written slot and
    // 100 an untouched one.
    UseMesh(MakeMesh({{0, 0, 5}, {1, 0, 5}, {0, 1, 5}}, {0, 1, 2}), kPlacementTriangle);
    // 6 new particles at 8 of 14: blocks at 8 and 12, the second reaching into the padding.
    const Placed placed = Emit(6, 8, Vector3f(0.0f, 0.0f, 100.0f));
    // 8 + 6 = 14 particles, rounded up to 16.
    ASSERT_EQ(placed.positions.size(), 16u);
    // Slots 0 to 7 belong to particles that already exist and must keep their positions. Slots 14
    // and 15 are padding and are overwritten, so nothing may be kept there across an emission.
    for (size_t i = 0; i < 16; ++i)
        EXPECT_EQ(placed.positions[i].z, i < 8 ? 100.0f : 105.0f) << i;
}

TEST_F(MeshEmission, AMeshKindWithoutAHoldLeavesTheParticles)
{
    UseMesh(MakeMesh({{0, 0, 5}, {1, 0, 5}, {0, 1, 5}}, {0, 1, 2}), kPlacementTriangle);
    ParticleSystemParticles particles;
    ResetParticles(particles, 4);
    Matrix3x3f rotation;
    rotation.SetIdentity();
    // No AcquireMeshData came before this, so Start has no tables to pick from. A placed particle
    // would have z = 5; the checks expect the 0 it began with.
    shape.Start(Vector3f(1.0f, 1.0f, 1.0f), particles, 0.0f, 0.0f, rotation, 0, true, 4);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(particles.Channel(kParticlePositionZ)[i], 0.0f);

    // Another kind takes no hold.
    shape.type = kSphere;
    Matrix4x4f identity;
    identity.SetIdentity();
    // A refused hold leaves nothing to release, which the next check confirms.
    EXPECT_FALSE(shape.AcquireMeshData(identity));
    EXPECT_FALSE(shape.HoldsMeshData());
}

TEST_F(MeshEmission, TheHoldKeepsTheDataTheTablesWereBuiltFrom)
{
    Mesh* mesh = MakeMesh(kTwoTriangles, kTwoTriangleIndices);
    UseMesh(mesh, kPlacementTriangle);
    // The count is compared with this starting value and not with a fixed number, as the mesh has
    // references of its own.
    const int32_t before = mesh->GetSharedMeshData().refCount.load();
    Matrix4x4f identity;
    identity.SetIdentity();
    ASSERT_TRUE(shape.AcquireMeshData(identity));
    // The hold is one reference on the shared vertex and index data, which keeps that data alive
    // while the tables refer to it.
    EXPECT_EQ(mesh->GetSharedMeshData().refCount.load(), before + 1);
    // The refused second call must not add a reference: the single release below has to bring the
    // count back to where it began.
    EXPECT_FALSE(shape.AcquireMeshData(identity)) << "one hold at a time";
    EXPECT_EQ(shape.GetMeshTables().meshTriangles.size(), 2u);
    shape.ReleaseMeshData();
    EXPECT_EQ(mesh->GetSharedMeshData().refCount.load(), before);

    // Another mesh behind the reference is resolved at the next hold.
    Mesh* other = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    // Set without ClearCachedMesh: AcquireMeshData itself notices that the reference now leads to
    // another mesh and rebuilds the tables, from two triangles to one.
    shape.m_Mesh = PPtr<Mesh>(other);
    ASSERT_TRUE(shape.AcquireMeshData(identity));
    EXPECT_EQ(shape.cachedMesh, other);
    EXPECT_EQ(shape.GetMeshTables().meshTriangles.size(), 1u);
    shape.ReleaseMeshData();

    // A reference to anything but a mesh is no source.
    GameObject* notAMesh = CreateGameObject("Not a mesh", "Transform", nullptr);
    // The reference is made from an instance ID because the typed constructor takes a Mesh
    // pointer, and this object is not one.
    shape.m_Mesh = PPtr<Mesh>::FromInstanceID(notAMesh->GetInstanceID());
    EXPECT_FALSE(shape.AcquireMeshData(identity));
    // The mesh resolved before is forgotten as well, so a later step cannot go on using it in
    // place of the missing one.
    EXPECT_EQ(shape.cachedMesh, nullptr);
    DestroyGameObjectHierarchy(*notAMesh);
}

TEST(MeshVertexFetch, ReadsSkinsAndGuardsEveryLane)
{
    // Vertex 0 at the origin with normal +z, weighted 0.25 and 0.75 on two bones translated by
    // (4, 0, 0) and (0, 4, 0); vertex 1 with the colour (10, 20, 30, 40).
    const float positions[6] = {0, 0, 0, 1, 1, 1};
    const float normals[6] = {0, 0, 1, 0, 1, 0};
    // The second colour is 40, 30, 20, 10 from the highest byte down: alpha, blue, green, red.
    const uint32_t colors[2] = {0xFFFFFFFFu, 0x281E140Au};
    // The third corner names vertex 7, which a mesh of two vertices does not have; lane 2 below
    // asks for it.
    const MeshTriangle triangle{1.0f, {0, 1, 7}, 0};
    SkinningInfo* skin = SkinningInfo::Create(2, 0, false);
    skin->boneCount = 2;
    skin->bonesPerVertex = 2;
    skin->vertexCount = 2;
    // The second vertex has weight 0 on bone 5, although there are only two bones. Its matrix must
    // not be read in spite of the zero weight, since it would lie past the end of the array.
    const BoneWeights2 weights[2] = {{{0.25f, 0.75f}, {0, 1}}, {{1.0f, 0.0f}, {0, 5}}};
    skin->boneInfluences = weights;
    skin->boneMatrices[0].SetTranslate(Vector3f(4.0f, 0.0f, 0.0f));
    skin->boneMatrices[1].SetTranslate(Vector3f(0.0f, 4.0f, 0.0f));
    // Each handle is a start address with the bytes from one vertex to the next: 12 for three
    // floats, 4 for a packed colour. The two flags say that the colours are bytes and that red and
    // blue are exchanged; then come the vertex count and the skinning record.
    MeshVertexSource source{{reinterpret_cast<const uint8_t*>(positions), 12},
                            {reinterpret_cast<const uint8_t*>(normals), 12},
                            {reinterpret_cast<const uint8_t*>(colors), 4},
                            false,
                            true,
                            2,
                            skin};
    const int32_t triangles[4] = {0, 0, 0, 0};
    // Lane 2 names vertex 7 of a two-vertex mesh; lane 3 repeats lane 0.
    const int32_t corners[4] = {0, 1, 2, 0};
    // The results are laid out by component, four lanes each: p[0] to p[3] are x, p[4] to p[7] are
    // y and p[8] to p[11] are z. Normals are laid out the same way.
    float p[12], n[12];
    uint32_t c[4];
    FetchMeshVertices(source, &triangle, triangles, corners, p, n, c);
    // Vertex 0 lies at the origin, so it shows the blended translation itself: 0.25 * 4 = 1 in x
    // and 0.75 * 4 = 3 in y.
    EXPECT_FLOAT_EQ(p[0], 1.0f);
    EXPECT_FLOAT_EQ(p[4], 3.0f);
    EXPECT_FLOAT_EQ(p[8], 0.0f);
    EXPECT_FLOAT_EQ(n[8], 1.0f) << "the normal keeps its direction";
    // Lane 3 asked for the same vertex as lane 0 and must agree with it: a guarded lane before it
    // leaves it alone.
    EXPECT_EQ(p[3], p[0]);
    EXPECT_EQ(p[7], p[4]);
    // Bone 5 of two is skipped: vertex 1 follows bone 0 alone.
    EXPECT_FLOAT_EQ(p[1], 5.0f);
    EXPECT_EQ(c[1], 0x280A141Eu) << "red and blue exchanged";
    // Lane 2 is past the vertex count, so it gets a zero position, a zero normal and opaque white,
    // which leaves a particle's colour unchanged when multiplied.
    EXPECT_EQ(p[2], 0.0f);
    EXPECT_EQ(n[6], 0.0f);
    EXPECT_EQ(c[2], 0xFFFFFFFFu);
    SkinningInfo::Release(skin);

    // Float colours become bytes.
    const float floatColor[4] = {1.2f, 0.5f, -0.1f, 1.0f};
    // A stride of 0 makes every vertex read the same four floats. The array holds just one colour,
    // so any other stride would read past it for vertex 1.
    source.color = MeshVertexHandle{reinterpret_cast<const uint8_t*>(floatColor), 0};
    source.floatColors = true;
    source.swapped = false;
    // The record was released above, so the source must drop its pointer before the next fetch.
    source.skin = nullptr;
    FetchMeshVertices(source, &triangle, triangles, corners, p, n, c);
    // From the lowest byte: 1.2 is clamped to 255, 0.5 becomes 128, -0.1 is clamped to 0 and alpha
    // 1 becomes 255.
    EXPECT_EQ(c[0], 0xFF0080FFu);
}

TEST(MeshAreaSearch, PicksWhatTheWalkPicks)
{
    // A small generator with a fixed start, so every run tests the same areas. The upper 24 bits
    // divided by 2 to the 24th give a float from 0 up to but not including 1, without rounding.
    uint32_t state = 7u;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / 16777216.0f;
    };
    // With one triangle the list has no zero area, as index 4 is the first to get one; the total
    // is therefore above 0 at every size.
    for (const size_t count : {size_t(1), size_t(7), size_t(50), size_t(51), size_t(80), size_t(1000)})
    {
        SCOPED_TRACE(count);
        ShapeMeshTables tables;
        for (size_t i = 0; i < count; ++i)
        {
            // Some triangles of no area, as degenerate mesh triangles have.
            const float area = i % 9 == 4 ? 0.0f : 0.01f + 4.0f * next();
            tables.meshTriangles.push_back(MeshTriangle{area, {0, 1, 2}, 0});
            tables.meshTotalArea += area;
        }
        // The order of these three calls matters. The lookup is built over the sorted list, and
        // the search over both, so sorting afterwards would leave the two pointing at the wrong
        // triangles.
        SortTrianglesByArea(tables.meshTriangles);
        BuildMeshAreaLookup(tables.meshTriangles, tables.meshTotalArea, tables.meshAreaLookup);
        tables.search.Build(tables.meshTriangles, tables.meshAreaLookup);
        // Both ends of the range, then an even grid over it. An unlucky draw at 0 or 1 must still
        // give the same triangle either way.
        std::vector<float> draws = {0.0f, 1.0f};
        for (int i = 0; i <= 20000; ++i)
            draws.push_back(float(i) / 20000.0f);
        // Around every lookup entry's rounding point and threshold.
        const float n = float(tables.meshAreaLookup.size());
        // Each point is tried with the nearest float on either side, where a difference in
        // rounding between the two picks would show first. At j = 0 the lower neighbour of 0 is 0
        // itself, so no draw is negative; the last points lie slightly above 1 and must agree too.
        for (int j = 0; j <= int(n); ++j)
            for (const float at : {float(j) / n, (float(j) + 0.5f) / n})
                for (const float r : {std::nextafter(at, 0.0f), at, std::nextafter(at, 2.0f)})
                    draws.push_back(r);
        // The two must agree on the index and not merely on the area, because the index decides
        // which corners a particle is placed between.
        for (const float r : draws)
            ASSERT_EQ(PickMeshTriangle(tables, r), PickTriangleByArea(tables.meshTriangles.data(), count, tables.meshAreaLookup.data(),
                                                                      tables.meshAreaLookup.size(), tables.meshTotalArea, r))
                << "r = " << r;
    }
}

// ---- The hold around a system's update ------------------------------------------------------------

namespace
{
// Atomic, because a worker thread may write it while the test's thread goes on.
std::atomic<size_t> s_TrianglesSeenByTheJob{0};

// Runs as the update job's probe and notes how many triangles the job found in the shape's tables.
// The cast is needed to reach the modules from a const system; nothing in them is changed.
void RecordTables(const ParticleSystem& system)
{
    s_TrianglesSeenByTheJob = const_cast<ParticleSystem&>(system).GetModules()->m_ShapeModule.GetMeshTables().meshTriangles.size();
}

// A whole particle system on a mesh, updated through the manager and the job system. SetUp
// prepares the environment, Make builds the one system a test uses, and SetTriangles can then
// change its mesh while a job may be running.
class MeshShapeSystem : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rendertest::EnsureRendererEnvironment();
        m_Meshes = std::make_unique<meshtest::MeshTest>();
        playertests::EnsurePlayerObjectModel();
        // An earlier test in the same process may have created the job system already, and
        // TearDown leaves it running, so it is created only when missing.
        if (!JobSystemExists())
            CreateJobSystem(2);
        // Both frame times are 0.02 s, which at 100 particles a second makes two particles an
        // update.
        GetParticleSystemManagerPtr()->SetFrameDeltaTimes(0.02f, 0.02f);
    }
    void TearDown() override
    {
        // Jobs have to finish first: one still running could call the probe or read the system and
        // the mesh that the next lines take away.
        ParticleSystem::SyncAllJobs();
        ParticleSystem::SetUpdateJobProbe(nullptr);
        // Both pointers are null when a test ends before Make has set them.
        if (m_Object != nullptr)
            DestroyGameObjectHierarchy(*m_Object);
        if (mesh != nullptr)
            meshtest::DestroyMesh(mesh);
        GetParticleSystemManagerPtr()->SetFrameDeltaTimes(1.0f, 0.0f);
        m_Meshes.reset();
    }
    // A playing system emitting 100 particles a second from a mesh of `triangles` triangles.
    ParticleSystem& Make(int triangles)
    {
        mesh = meshtest::NewMesh();
        // The mesh gets its triangles before the system refers to it, so the first update finds it
        // complete.
        SetTriangles(triangles);
        m_Object = CreateGameObject("Mesh emitter", "Transform", "ParticleSystem", nullptr);
        ParticleSystem& system = *m_Object->QueryComponent<ParticleSystem>();
        ParticleSystemModules& m = *system.GetModules();
        m.m_ShapeModule.SetEnabled(true);
        m.m_ShapeModule.type = kMesh;
        m.m_ShapeModule.placementMode = kPlacementTriangle;
        m.m_ShapeModule.m_Mesh = PPtr<Mesh>(mesh);
        m.m_EmissionModule.m_RateOverTime.Reset(kCurveModeConstant, 100.0f);
        // A lifetime of 5 s and a speed of 0 keep each particle alive and exactly where the mesh
        // placed it, so its final position can be checked against the mesh.
        m.m_InitialModule.startLifetime.Reset(kCurveModeConstant, 5.0f);
        m.m_InitialModule.startSpeed.Reset(kCurveModeConstant, 0.0f);
        system.GetMainSettings().startDelay.Reset(kCurveModeConstant, 0.0f);
        system.GetMainSettings().looping = true;
        // The playing state is written directly, so the system also has to be added to the manager
        // by hand below; otherwise UpdateLiveSystems would not reach it.
        system.GetState().playState = kParticlePlaying;
        system.GetState().stopEmitting = false;
        system.AddToManager();
        return system;
    }
    // `count` triangles side by side along x, each of area 0.5, at z = 3.
    void SetTriangles(int count)
    {
        std::vector<Vector3f> positions;
        std::vector<uint16_t> indices;
        for (int t = 0; t < count; ++t)
        {
            // Triangles are 2 apart and 1 wide, which leaves gaps: the first covers x from 0 to 1,
            // the second 2 to 3, the third 4 to 5. The x of a particle thus tells its triangle.
            const float x = 2.0f * float(t);
            for (const Vector3f& p : {Vector3f(x, 0, 3), Vector3f(x + 1, 0, 3), Vector3f(x, 1, 3)})
                positions.push_back(p);
            // No vertices are shared, so triangle t uses 3t, 3t + 1 and 3t + 2; triangle 1 has the
            // indices 3, 4 and 5.
            for (int k = 0; k < 3; ++k)
                indices.push_back(uint16_t(3 * t + k));
        }
        mesh->SetVertices(positions.data(), uint32_t(positions.size()));
        ASSERT_TRUE(mesh->SetIndices16(indices.data(), uint32_t(indices.size()), 0, kMeshTopologyTriangles));
    }

    Mesh* mesh = nullptr;

private:
    std::unique_ptr<meshtest::MeshTest> m_Meshes;
    GameObject* m_Object = nullptr;
};
} // namespace

TEST_F(MeshShapeSystem, UpdatesEmitOnTheMeshAndAChangedMeshWaitsForTheJob)
{
    ParticleSystem& system = Make(2);
    ParticleSystem::SetUpdateJobProbe(&RecordTables);
    // Cleared first, so the 2 expected below can only come from this update's job.
    s_TrianglesSeenByTheJob = 0;
    ParticleSystem::UpdateLiveSystems(0.0);
    // The mesh changes while the frame's job may still run: its handler waits for the job, then
    // rebuilds the tables; the job saw the old ones whole.
    SetTriangles(4);
    // Read straight after SetTriangles with no sync in between: the value is there because
    // changing the mesh waited for the job.
    EXPECT_EQ(s_TrianglesSeenByTheJob.load(), 2u);
    ShapeModule& shape = system.GetModules()->m_ShapeModule;
    // The tables already show four triangles although no new update has taken a hold, so the
    // change handler itself rebuilt them.
    EXPECT_EQ(shape.GetMeshTables().meshTriangles.size(), 4u);
    EXPECT_FALSE(shape.HoldsMeshData()) << "the completed update let go of the mesh's data";

    ParticleSystem::SyncAllJobs();
    const ParticleSystemParticles& particles = *system.GetParticles();
    // Without this check an update that emitted nothing would pass the loop below without testing
    // anything.
    ASSERT_GT(particles.GetCount(), 0u);
    for (size_t i = 0; i < particles.GetCount(); ++i)
    {
        ASSERT_FLOAT_EQ(particles.Channel(kParticlePositionZ)[i], 3.0f) << "on the mesh";
        // The second triangle ends at x = 3 and the third begins at 4, so a particle placed from
        // the changed mesh could go past this limit.
        ASSERT_LT(particles.Channel(kParticlePositionX)[i], 3.0f + 1e-4f) << "on one of the first two triangles";
    }
}

// ---- Colours of a renderer's materials ------------------------------------------------------------

namespace
{
// A mesh renderer as the shape's source, with a mesh of two sub-meshes of one triangle each, so
// that every sub-mesh has a material slot. The mesh has no vertex colours, which leaves the
// materials as the only source of colour. Tests assign materials and read the resulting colours
// through Slots.
class MeshRendererSource : public materialtests::MaterialFixture
{
protected:
    void SetUp() override
    {
        MaterialFixture::SetUp();
        m_Meshes = std::make_unique<meshtest::MeshTest>();
        rendertest::EnsureRendererEnvironment();
        playertests::EnsurePlayerObjectModel();
        mesh = meshtest::NewMesh();
        const std::vector<Vector3f> positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 0, 0}, {6, 0, 0}, {5, 1, 0}};
        mesh->SetVertices(positions.data(), uint32_t(positions.size()));
        // The second sub-mesh has to exist before indices can be given to it.
        mesh->SetSubMeshCount(2, false);
        const uint16_t first[3] = {0, 1, 2}, second[3] = {3, 4, 5};
        EXPECT_TRUE(mesh->SetIndices16(first, 3, 0, kMeshTopologyTriangles));
        EXPECT_TRUE(mesh->SetIndices16(second, 3, 1, kMeshTopologyTriangles));
        renderer = rendertest::NewRendererObject<MeshRenderer>("Source");
        renderer->SetSharedMesh(mesh->GetInstanceID());
        shape.type = kMeshRenderer;
        shape.placementMode = kPlacementVertex;
        shape.m_MeshRenderer = PPtr<MeshRenderer>(renderer);
    }
    void TearDown() override
    {
        // Taken down from the user to the used: the shape lets go, then the renderer that shows
        // the mesh goes, then the mesh itself.
        shape.DetachFromMesh();
        rendertest::DestroyRendererObject(renderer);
        meshtest::DestroyMesh(mesh);
        m_Meshes.reset();
        MaterialFixture::TearDown();
    }
    // A material whose shader declares a single colour property, so a test controls exactly which
    // colour name can be found on it.
    Material* MaterialWith(const char* property, const Vector4f& color)
    {
        materialtests::DeclaredProperties properties;
        properties.colors.push_back({property, color});
        return MakeMaterial(MakeShader(std::string("Particles/") + property, properties));
    }
    // Assigns the materials in sub-mesh order. The list may be shorter than the number of
    // sub-meshes, which leaves the later ones without a material.
    void SetMaterials(std::initializer_list<Material*> materials)
    {
        std::vector<MaterialReference> references;
        for (Material* material : materials)
            references.push_back(MaterialReference::FromInstanceID(material->GetInstanceID()));
        renderer->SetMaterialArray(references.data(), int32_t(references.size()));
    }
    // The colours the shape would multiply in, as packed bytes with red lowest, one for each
    // sub-mesh in use. It takes a hold of its own, so a caller must not have one already.
    std::vector<uint32_t> Slots()
    {
        Matrix4x4f identity;
        identity.SetIdentity();
        EXPECT_TRUE(shape.AcquireMeshData(identity));
        const dynamic_array<uint32_t>& slots = shape.GetMeshTables().subMeshColors;
        // Copied while the hold is on, because `slots` only refers to the shape's own table, which
        // the next hold fills again.
        std::vector<uint32_t> out(slots.begin(), slots.end());
        shape.ReleaseMeshData();
        return out;
    }

    ShapeModule shape;
    Mesh* mesh = nullptr;
    MeshRenderer* renderer = nullptr;

private:
    std::unique_ptr<meshtest::MeshTest> m_Meshes;
};
} // namespace

TEST_F(MeshRendererSource, ColourSlotsFromTheMaterials)
{
    // The first colour packs to red 255, green 128 from 0.5, blue 0 and alpha 255 from the clamped
    // 2. The second material has no _Color, so its tint is used.
    SetMaterials({MaterialWith("_Color", Vector4f(1.0f, 0.5f, 0.0f, 2.0f)), MaterialWith("_TintColor", Vector4f(0.0f, 0.0f, 1.0f, 1.0f))});
    EXPECT_EQ(Slots(), (std::vector<uint32_t>{0xFF0080FFu, 0xFFFF0000u})) << "clamped bytes of _Color, then the tint alone";

    // A new selection takes effect when the source is resolved again.
    shape.m_UseMeshMaterialIndex = true;
    // Index 9 is far past the two sub-meshes, so it is brought down to 1, the last.
    shape.m_MeshMaterialIndex = 9;
    shape.ClearCachedMesh();
    EXPECT_EQ(Slots(), (std::vector<uint32_t>{0xFFFF0000u})) << "the one selected sub-mesh, its index clamped to the last";
    // The clamped index is written back to the shape's field, not just used for the lookup.
    EXPECT_EQ(shape.m_MeshMaterialIndex, 1);

    // ClearCachedMesh is left out here on purpose: switching colours off has to take effect at the
    // next hold without the source being resolved again.
    shape.m_UseMeshColors = false;
    EXPECT_EQ(Slots(), (std::vector<uint32_t>{0xFFFFFFFFu})) << "refreshed at every hold";

    // A mesh source has no materials.
    shape.m_UseMeshColors = true;
    shape.m_UseMeshMaterialIndex = false;
    shape.type = kMesh;
    shape.m_Mesh = PPtr<Mesh>(mesh);
    shape.ClearCachedMesh();
    // White is the neutral factor, so a plain mesh source leaves particle colours alone; both
    // sub-meshes are back now that the selection is off.
    EXPECT_EQ(Slots(), (std::vector<uint32_t>{0xFFFFFFFFu, 0xFFFFFFFFu}));
}

TEST_F(MeshRendererSource, AMaterialWithNeitherColourNameGivesOpaqueWhite)
{
    // A single material for two sub-meshes covers two cases at once: the first slot has a material
    // without a usable name, the second has no material. The emission colour is all zeros, so
    // reading it by mistake would give 0 and not white.
    SetMaterials({MaterialWith("_EmissionColor", Vector4f(0.0f, 0.0f, 0.0f, 0.0f))});
    EXPECT_EQ(Slots(), (std::vector<uint32_t>{0xFFFFFFFFu, 0xFFFFFFFFu})) << "another colour property is not read, nor a missing material";
}

TEST_F(MeshRendererSource, AHalfGreyMaterialHalvesTheParticlesOfAColourlessMesh)
{
    Material* grey = MaterialWith("_Color", Vector4f(0.5f, 0.5f, 0.5f, 0.5f));
    // Both sub-meshes get the same grey, so the result does not depend on which triangle a
    // particle is placed on.
    SetMaterials({grey, grey});
    ParticleSystemParticles particles;
    ResetParticles(particles, 8);
    Matrix4x4f identity;
    identity.SetIdentity();
    // Taking the hold also reads the material colours, so the materials have to be assigned before
    // this line.
    ASSERT_TRUE(shape.AcquireMeshData(identity));
    Matrix3x3f rotation;
    rotation.SetIdentity();
    shape.Start(Vector3f(1.0f, 1.0f, 1.0f), particles, 0.0f, 0.0f, rotation, 0, true, 8);
    shape.ReleaseMeshData();
    for (size_t i = 0; i < 8; ++i)
    {
        // 0.5 becomes the byte 128, and a white particle times 128 stays at 128. Alpha is halved
        // in the same way as red.
        EXPECT_EQ(particles.Colors()[i].r, 128);
        EXPECT_EQ(particles.Colors()[i].a, 128);
    }
}
