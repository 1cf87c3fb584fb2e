/*
 * Drives the device's immediate mode and checks the chunk draws that a recording device receives,
 * then checks that ClearRenderTarget picks between the device's own clear and a clear drawn as
 * vertices. A batch runs from ImmediateBegin through the ImmediateVertex calls to ImmediateEnd,
 * and a long strip is split over several draws on the way. The clear tests install a global hook
 * that notes the applied pass, and remove it in teardown.
 */
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/GfxDevice/Interface/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/Interface/ImmediateMode.h"
#include "Runtime/GfxDevice/Interface/Tests/GfxDeviceTestSupport.h"

namespace
{
class ImmediateModeTest : public RecordingDeviceTest
{
protected:
    // Draws count vertices whose x is their 1-based number.
    void DrawNumbered(int type, int count)
    {
        device->ImmediateBegin(type, 0xFFFFFFFFu);
        for (int i = 1; i <= count; ++i)
            device->ImmediateVertex(float(i), 0.0f, 0.0f);
        device->ImmediateEnd();
    }
    // Copies the vertex out of the raw recorded bytes, since the byte buffer holds no
    // ImmediateVertex objects to point at. index must be below the draw's vertex count.
    static float VertexX(const RecordedChunkDraw& draw, uint32_t index)
    {
        ImmediateVertex v;
        memcpy(&v, draw.vertices.data() + index * sizeof(ImmediateVertex), sizeof(v));
        return v.position[0];
    }
};

TEST_F(ImmediateModeTest, TriangleStripContinuesAcrossTheChunkFlush)
{
    DrawNumbered(kPrimitiveTriangleStrip, 1000);
    const std::vector<RecordedChunkDraw>& draws = device->ChunkDraws();
    ASSERT_EQ(2u, draws.size());
    EXPECT_EQ(768u, draws[0].vertexCount);
    // The next triangle of a strip needs the two vertices before it, so 767 and 768 are repeated
    // at the front of the second draw: 2 + 232 = 234 vertices.
    EXPECT_EQ(2u + 1000u - 768u, draws[1].vertexCount);
    EXPECT_EQ(767.0f, VertexX(draws[1], 0));
    EXPECT_EQ(768.0f, VertexX(draws[1], 1));
    EXPECT_EQ(769.0f, VertexX(draws[1], 2));
    EXPECT_EQ(127u, draws[0].channelMask);
    EXPECT_EQ(88u, draws[0].stride);
}

TEST_F(ImmediateModeTest, LineStripLosesNoSegmentAcrossTheFlush)
{
    DrawNumbered(kPrimitiveLineStrip, 1000);
    const std::vector<RecordedChunkDraw>& draws = device->ChunkDraws();
    ASSERT_EQ(2u, draws.size());
    // A strip of n vertices has n - 1 segments. Vertex 768 is repeated, so the draws hold 768 and
    // 233 vertices, and 767 + 232 = 999 matches one unbroken strip of 1000.
    uint32_t segments = 0;
    for (const RecordedChunkDraw& draw : draws)
        segments += draw.vertexCount - 1;
    EXPECT_EQ(999u, segments);
    EXPECT_EQ(768.0f, VertexX(draws[1], 0));
}

TEST_F(ImmediateModeTest, FiveTriangleVerticesDrawOneTriangle)
{
    DrawNumbered(kPrimitiveTriangles, 5);
    ASSERT_EQ(1u, device->ChunkDraws().size());
    // The two spare vertices stay in the count; they do not complete a second triangle.
    EXPECT_EQ(5u, device->ChunkDraws()[0].vertexCount);
    DrawNumbered(kPrimitiveTriangles, 2);
    EXPECT_EQ(1u, device->ChunkDraws().size()) << "no whole primitive: nothing drawn";
}

TEST_F(ImmediateModeTest, EndWithoutAPassLogsAndDrawsNothing)
{
    device->shaderActive = false;
    LogCapture log;
    DrawNumbered(kPrimitiveTriangles, 3);
    EXPECT_TRUE(log.Contains("GL.End requires material.SetPass before!"));
    EXPECT_TRUE(device->ChunkDraws().empty());
    // The missing pass is reported at the end of the batch, when a chunk is already held. It has
    // to be given back even though nothing is drawn.
    EXPECT_EQ(1u, device->Count("DynamicVBO::ReleaseChunk"));
}

TEST_F(ImmediateModeTest, VertexAttributesFollowTheCurrentValues)
{
    device->ImmediateBegin(kPrimitiveTriangles, 0xFFFFFFFFu);
    device->ImmediateColor(0.5f, 0.25f, 0.0f, 1.0f);
    // Set 4 gets other values than set 2, so a write that lands in the wrong set shows up in the
    // checks of sets 2 and 3 below.
    device->ImmediateTexCoord(4, 9.0f, 9.0f, 9.0f);
    device->ImmediateTexCoord(2, 1.0f, 2.0f, 3.0f);
    for (int i = 0; i < 3; ++i)
        device->ImmediateVertex(0.0f, 0.0f, 0.0f);
    device->ImmediateBegin(kPrimitiveLines, 1);   // ignored: a batch is open
    device->ImmediateEnd();
    ASSERT_EQ(1u, device->ChunkDraws().size());
    ImmediateVertex v;
    // Reads the third vertex: the colour and coordinates set once before the loop must still be
    // current there.
    memcpy(&v, device->ChunkDraws()[0].vertices.data() + 2 * sizeof(v), sizeof(v));
    EXPECT_EQ(0.25f, v.color[1]);
    EXPECT_EQ(3.0f, v.texCoords[2][2]);
    EXPECT_EQ(0.0f, v.texCoords[3][0]);
    EXPECT_EQ(int(kPrimitiveTriangles), device->ChunkDraws()[0].renderMode);
}

TEST_F(ImmediateModeTest, NoChunkMeansVerticesAreDropped)
{
    device->GetRecordingVBO().refuseChunks = true;
    DrawNumbered(kPrimitiveTriangles, 3);
    EXPECT_TRUE(device->ChunkDraws().empty());
    // No chunk was handed out, so there is none to release, unlike in the case of the missing
    // pass.
    EXPECT_EQ(0u, device->Count("DynamicVBO::ReleaseChunk"));
}

// The clear shader stand-in: eight passes, records which one was applied.
int s_AppliedPass = -1;
// The mask 5 differs from the 127 of the strip test, so a recorded draw shows whether the clear
// took its mask from this hook.
bool ApplyClearPass(int pass, uint32_t* channelMask)
{
    s_AppliedPass = pass;
    *channelMask = 5;
    return true;
}

class ClearTest : public ImmediateModeTest
{
protected:
    void SetUp() override
    {
        ImmediateModeTest::SetUp();
        s_AppliedPass = -1;
        GetGfxDeviceHooks().applyInternalClearPass = ApplyClearPass;
        // Static because the device is given its address, which must stay valid after SetUp
        // returns.
        static RenderSurfaceBase target = {};
        target.colorSurface = true;
        target.width = 200;
        target.height = 100;
        RenderSurfaceSetup setup;
        setup.color[0] = &target;
        setup.colorCount = 1;
        device->SetRenderTargets(setup);
        // Drops what the set-up recorded, so the counts in a test cover its own calls.
        device->ClearCalls();
    }
    void TearDown() override
    {
        // The hooks are global and outlive the fixture; a pointer left here would reach later
        // tests.
        GetGfxDeviceHooks().applyInternalClearPass = nullptr;
        ImmediateModeTest::TearDown();
    }
};

TEST_F(ClearTest, PartialViewportOnAViewportBlindClearDrawsTheClearShader)
{
    GetGraphicsCaps().clearIgnoresViewport = true;
    // Covers only part of the 200 x 100 target. A device clear that ignores the viewport would
    // also wipe the pixels around it, so the clear has to be drawn.
    device->viewport = RectInt{10, 10, 50, 50};
    const float color[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    ClearRenderTarget(kClearDepth | kClearStencil, color, 0, 1.0f);
    EXPECT_EQ(6, s_AppliedPass);
    EXPECT_EQ(0u, device->Count("Clear"));
    ASSERT_EQ(1u, device->ChunkDraws().size());
    EXPECT_EQ(4u, device->ChunkDraws()[0].vertexCount);
    EXPECT_EQ(5u, device->ChunkDraws()[0].channelMask);
    ImmediateVertex v;
    memcpy(&v, device->ChunkDraws()[0].vertices.data(), sizeof(v));
    EXPECT_EQ(0.4f, v.color[3]);
    EXPECT_EQ(-100.0f, v.position[2]);
}

TEST_F(ClearTest, FullViewportUsesTheDeviceClear)
{
    GetGraphicsCaps().clearIgnoresViewport = true;
    // Covers the whole target, so it makes no difference that the clear ignores the viewport.
    device->viewport = RectInt{0, 0, 200, 100};
    const float color[4] = {0, 0, 0, 1};
    ClearRenderTarget(kClearColor, color, 0, 1.0f);
    EXPECT_EQ(-1, s_AppliedPass);
    ASSERT_EQ(1u, device->Count("Clear"));
    EXPECT_TRUE(device->ChunkDraws().empty());
}
}
