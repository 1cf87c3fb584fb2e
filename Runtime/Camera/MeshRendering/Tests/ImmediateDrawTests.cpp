// Immediate mesh and procedural draws on the recording device: which sub-mesh ranges are drawn,
// the world matrix put back, and the refusals of procedural draws.
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Camera/MeshRendering/ImmediateDraws.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SharedVertexFormat.h"
#include "Runtime/Testing/Graphics/MeshTestSupport.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Calls the immediate draw functions and judges them by what reached the recording device. The
// fixture hooks the device's DrawBuffers answer so that submitted ranges collect in drawn, while
// the device keeps its own list of calls. Mesh tests read both records; procedural tests set the
// global shader capabilities first, then compare the captured log with the number of recorded
// calls. Both records grow until cleared, so a test that loops over cases must clear what it
// checks on each pass.
const uint32_t kImmediateInstancing = 0x800;

class ImmediateDrawTest : public ::testing::Test, public meshtest::MeshTest
{
protected:
    void SetUp() override
    {
        // Saved before a test edits the global capabilities; TearDown writes it back so that one
        // test's bits do not reach the next.
        savedCaps = GetGraphicsCaps().shaderCaps;
        device.answers.DrawBuffers = [this](GfxBuffer*, const VertexStreamSource*, int, const DrawBuffersRange* ranges, int count, VertexDeclaration*) {
            // The ranges are copied, so they can still be checked after the draw call has
            // returned.
            for (int i = 0; i < count; ++i)
                drawn.push_back(ranges[i]);
        };
    }
    void TearDown() override
    {
        GetGraphicsCaps().shaderCaps = savedCaps;
        // Declarations made for this device must not outlive it.
        GetVertexFormatManager().ClearDeclarationCaches();
    }

    // Sub-mesh s: one triangle over vertices 3s .. 3s + 2.
    Mesh* NewThreeTriangleMesh(uint32_t subMeshes)
    {
        Mesh* mesh = meshtest::NewMesh("Triangles");
        std::vector<Vector3f> positions;
        // Height alternates with v, so no triangle is degenerate: sub-mesh 0 gets (0,0), (1,1),
        // (2,0) and sub-mesh 1 gets (3,1), (4,0), (5,1).
        for (uint32_t v = 0; v < 3 * subMeshes; ++v)
            positions.push_back(Vector3f(float(v), float(v % 2), 0));
        mesh->SetVertices(positions.data(), uint32_t(positions.size()));
        mesh->SetSubMeshCount(subMeshes, false);
        for (uint32_t s = 0; s < subMeshes; ++s)
        {
            const uint16_t triangle[3] = {uint16_t(3 * s), uint16_t(3 * s + 1), uint16_t(3 * s + 2)};
            EXPECT_TRUE(mesh->SetIndices16(triangle, 3, s, kMeshTopologyTriangles));
        }
        return mesh;
    }

    uint32_t savedCaps = 0;
    std::vector<DrawBuffersRange> drawn;
};

Matrix4x4f ImmediateTranslation(float x)
{
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 3) = x;
    return m;
}

TEST_F(ImmediateDrawTest, DrawMeshNowClampsTheSubMeshOrDrawsEveryOne)
{
    Mesh* mesh = NewThreeTriangleMesh(3);
    // Differs from the 3 passed to the draw, so the last check can tell a restored matrix from a
    // leftover one.
    const Matrix4x4f before = ImmediateTranslation(7);
    device.SetWorldMatrix(before);
    // Three 16-bit indices take 6 bytes, so sub-mesh s starts at byte 6s. Index 7 is clamped to
    // the last sub-mesh, 2, at byte 12; -1 draws all three in order.
    const struct
    {
        int32_t subMesh;
        std::vector<uint32_t> firstBytes;
    } cases[] = {{7, {12}}, {1, {6}}, {-1, {0, 6, 12}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.subMesh);
        drawn.clear();
        device.ClearCalls();
        DrawMeshNow(kChannelMaskVertex, *mesh, c.subMesh, ImmediateTranslation(3), 0);
        ASSERT_EQ(drawn.size(), c.firstBytes.size());
        for (size_t i = 0; i < drawn.size(); ++i)
        {
            EXPECT_EQ(drawn[i].firstIndexByte, c.firstBytes[i]);
            EXPECT_EQ(drawn[i].indexCount, 3u);
        }
        const std::vector<std::string> names = device.Names();
        ASSERT_FALSE(names.empty());
        EXPECT_EQ(names.back(), "SetWorldMatrix");
        EXPECT_EQ(device.GetWorldMatrix().Get(0, 3), 7.0f);
    }
    meshtest::DestroyMesh(mesh);
}

TEST_F(ImmediateDrawTest, AMeshWithoutSubMeshesDrawsNothing)
{
    Mesh* mesh = NewThreeTriangleMesh(1);
    mesh->SetSubMeshCount(0, false);
    DrawMeshNow(kChannelMaskVertex, *mesh, 0, ImmediateTranslation(1), 0);
    MeshBuffers buffers;
    if (mesh->GetMeshBuffers(buffers, kChannelMaskVertex, nullptr, false))
        DrawMeshBuffers(buffers, *mesh, kChannelMaskVertex, 0);
    EXPECT_TRUE(drawn.empty());
    // An empty drawn would also result from a DrawBuffers call with no ranges; the call count
    // rules that out.
    EXPECT_EQ(device.Count("DrawBuffers"), 0u);
    meshtest::DestroyMesh(mesh);
}

TEST_F(ImmediateDrawTest, ProceduralDrawsNeedInstancingForSeveralInstances)
{
    GetGraphicsCaps().shaderCaps &= ~kImmediateInstancing;
    {
        LogCapture log;
        DrawProcedural(0, 6, 2);
        EXPECT_TRUE(log.Contains("Can't do instanced Graphics.DrawProcedural"));
    }
    EXPECT_EQ(device.Count("DrawProcedural"), 0u);
    // Instancing is still off here: a single instance does not need it.
    DrawProcedural(0, 6, 1);
    EXPECT_EQ(device.Count("DrawProcedural"), 1u);
    {
        LogCapture log;
        DrawProcedural(0, -3, 1);
        EXPECT_TRUE(log.Contains("negative"));
    }
    // Calls are not cleared in this test, so a count still at 1 means the negative vertex count
    // added no draw.
    EXPECT_EQ(device.Count("DrawProcedural"), 1u);
}

TEST_F(ImmediateDrawTest, IndirectProceduralDrawsAreChecked)
{
    struct Case
    {
        uint32_t caps;
        ComputeBufferID buffer;
        uint32_t offset;
        const char* error;   // null: drawn
    } cases[] = {
        {kImmediateInstancing, 5, 0, "Can't do indirect Graphics.DrawProcedural"},
        {kImmediateInstancing | GraphicsCaps::kShaderFeatureCompute, 0, 0, "Graphics.DrawProceduralIndirect with invalid buffer"},
        {kImmediateInstancing | GraphicsCaps::kShaderFeatureCompute, 5, 6, "argument offset"},
        {kImmediateInstancing | GraphicsCaps::kShaderFeatureCompute, 5, 20, "argument offset"},
        {kImmediateInstancing | GraphicsCaps::kShaderFeatureCompute, 5, 16, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.offset);
        // Assigned outright rather than combined, so a row runs with exactly the bits it lists.
        GetGraphicsCaps().shaderCaps = c.caps;
        device.ClearCalls();
        LogCapture log;
        DrawProceduralIndirect(0, c.buffer, c.offset, 32);
        if (c.error != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.error));
            EXPECT_EQ(device.Count("DrawProceduralIndirect"), 0u);
        }
        else
            EXPECT_EQ(device.Count("DrawProceduralIndirect"), 1u);
    }
}
}
