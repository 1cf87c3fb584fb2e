// Per-pass geometry jobs on the recording device: the chunk request, each line's range and
// count, lines that get no job, and the written vertices against a build of each line alone.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/Graphics/Lines/LineGeometryJobs.h"
#include "Runtime/Graphics/Lines/LineRenderer.h"
#include "Runtime/Graphics/Lines/LineStripBuilder.h"
#include "Runtime/Graphics/Lines/LineVertexCount.h"
#include "Runtime/Testing/Jobs/JobSystemFixture.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
class LineGeometryJobsTest : public JobSystemFixture
{
protected:
    void SetUp() override
    {
        JobSystemFixture::SetUp();
        rendertest::EnsureRendererEnvironment();
        CreateGraphicsCapsInstance();
        device = TOVAN_NEW(RecordingGfxDevice, kMemGfxDevice)();
        SetGfxDevice(device);
        worldToView.SetIdentity();
    }
    void TearDown() override
    {
        for (LineRenderer* line : lines)
            rendertest::DestroyRendererObject(line);
        device->EndGeometryJobFrame();
        SetGfxDevice(nullptr);
        TOVAN_DELETE(device, kMemGfxDevice);
        DestroyGraphicsCapsInstance();
        JobSystemFixture::TearDown();
    }

    // An open line of `points` points along x at depth 5, in world space.
    LineRenderer* AddLine(int32_t points, int32_t corners = 0, int32_t caps = 0, bool lit = false, bool loop = false)
    {
        LineRenderer* line = rendertest::NewRendererObject<LineRenderer>("Line");
        line->Reset();
        line->SetPositionsCount(points);
        for (int32_t i = 0; i < points; ++i)
            line->SetPosition(i, Vector3f(float(i), float(i % 2), -5.0f));
        LineParameters& p = line->GetWritableParameters();
        p.numCornerVertices = corners;
        p.numCapVertices = caps;
        p.generateLightingData = lit ? 1 : 0;
        line->SetLoop(loop);
        lines.push_back(line);
        return line;
    }

    uint32_t Prepare()
    {
        const uint32_t scheduled = PrepareLineGeometryJobs(*device, lines.data(), uint32_t(lines.size()), worldToView);
        JobFence fence = GetLastLineGeometryFence();
        SyncJobFence(fence);
        return scheduled;
    }

    // The line built alone into memory of its own.
    std::vector<uint8_t> BuildAlone(LineRenderer& line)
    {
        const LineParameters& p = line.GetParameters();
        const int32_t n = line.GetPositionsCount();
        const uint64_t count = GetLineVertexCount(n, line.GetLoop(), p.numCornerVertices, p.numCapVertices);
        const uint32_t stride = p.generateLightingData ? kLitLineVertexSize : kLineVertexSize;
        std::vector<uint8_t> bytes(size_t(count) * stride);
        Matrix4x4f viewToWorld;
        EXPECT_TRUE(worldToView.InvertAffine(viewToWorld));
        LineStripRequest request{&p, worldToView, viewToWorld, line.GetPositionsBlock().points.data(), n + (line.GetLoop() ? 1 : 0), line.GetLoop(), false};
        EXPECT_EQ(BuildLineStrip(bytes.data(), uint32_t(count), request), count);
        return bytes;
    }

    std::vector<uint8_t> Written(LineRenderer& line)
    {
        const LineGeometrySlot& slot = line.GetGeometrySlot();
        const uint32_t stride = slot.hasLightingData ? kLitLineVertexSize : kLineVertexSize;
        const uint8_t* start = static_cast<const uint8_t*>(slot.chunk.vertices) + slot.vertexByteOffset;
        return std::vector<uint8_t>(start, start + size_t(slot.vertexCount) * stride);
    }

    RecordingGfxDevice* device = nullptr;
    std::vector<LineRenderer*> lines;
    Matrix4x4f worldToView;
};
}

TEST_F(LineGeometryJobsTest, EachLineGetsItsRangeInOneChunk)
{
    LineRenderer& unlit = *AddLine(5);                 // 10 vertices of 24 bytes
    LineRenderer& single = *AddLine(1);                // no job
    LineRenderer& lit = *AddLine(3, 0, 0, true);       // 6 vertices of 52 bytes
    EXPECT_EQ(Prepare(), 2u);
    EXPECT_EQ(unlit.GetGeometrySlot().vertexByteOffset, 0);
    EXPECT_EQ(unlit.GetGeometrySlot().vertexCount, 10);
    EXPECT_EQ(lit.GetGeometrySlot().vertexByteOffset, 260);   // 240 rounded up to a multiple of 52
    EXPECT_EQ(lit.GetGeometrySlot().vertexCount, 6);
    EXPECT_EQ(lit.GetGeometrySlot().hasLightingData, 1);
    EXPECT_EQ(single.GetGeometrySlot().vertexCount, 0);
    EXPECT_EQ(device->CallsNamed("DynamicVBO::GetChunk").size(), 1u);
    EXPECT_EQ(unlit.GetGeometrySlot().chunk.chunkId, lit.GetGeometrySlot().chunk.chunkId);
    EXPECT_EQ(Written(unlit), BuildAlone(unlit));
    EXPECT_EQ(Written(lit), BuildAlone(lit));
}

TEST_F(LineGeometryJobsTest, LoopsWithCornersStayInTheirRange)
{
    struct Case
    {
        int32_t points, corners, caps;
        bool loop;
        int32_t expected;
    };
    const Case cases[] = {
        {4, 0, 0, false, 8}, {4, 3, 0, false, 20}, {4, 3, 2, false, 36}, {4, 3, 2, true, 34},
    };
    for (const Case& c : cases)
        AddLine(c.points, c.corners, c.caps, false, c.loop);
    // The looping line sits between two others: an overrun would change its neighbour.
    AddLine(4, 3, 0, false, true);
    AddLine(4, 2, 1);
    EXPECT_EQ(Prepare(), uint32_t(lines.size()));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(lines[i]->GetGeometrySlot().vertexCount, cases[i].expected) << i;
    for (LineRenderer* line : lines)
        EXPECT_EQ(Written(*line), BuildAlone(*line));
}

TEST_F(LineGeometryJobsTest, TheRecordedCountIsTheScheduledOne)
{
    LineRenderer& line = *AddLine(4, 3);
    Prepare();
    // A script changes the parameters after scheduling; the node still draws what was written.
    line.GetWritableParameters().numCornerVertices = 10;
    EXPECT_EQ(line.GetGeometrySlot().vertexCount, 20);
}

TEST_F(LineGeometryJobsTest, ExcessiveRequestsAreClampedOrRefused)
{
    LogCapture log;
    // 2^30 corner vertices count as 90: no overflow of the 32-bit count.
    LineRenderer& clamped = *AddLine(4, 1 << 30);
    // A line whose strip cannot fit in one chunk gets no job and no range.
    LineRenderer& huge = *AddLine(1000000, 90);
    EXPECT_EQ(Prepare(), 1u);
    EXPECT_EQ(clamped.GetGeometrySlot().vertexCount, 8 + 2 * 90 * 2);
    EXPECT_EQ(huge.GetGeometrySlot().vertexCount, 0);
    EXPECT_TRUE(log.Contains("more vertices than one geometry chunk holds"));
}

TEST_F(LineGeometryJobsTest, ALineTooLargeForAChunkIsReportedOnceWhileItStays)
{
    // One preparation a frame: the line too large at the first two, small at the third, too large
    // again at the fourth.
    struct Frame
    {
        int32_t points;
        size_t reports;
    };
    const Frame frames[] = {{1000000, 1u}, {1000000, 1u}, {4, 1u}, {1000000, 2u}};
    LineRenderer& line = *AddLine(4, 90);
    LogCapture log;
    for (size_t i = 0; i < std::size(frames); ++i)
    {
        line.SetPositionsCount(frames[i].points);
        EXPECT_EQ(Prepare(), frames[i].points == 4 ? 1u : 0u) << "frame " << i;
        device->EndGeometryJobFrame();
        EXPECT_EQ(log.Count("LineRenderer: the line has more vertices than one geometry chunk holds; it is not drawn."), frames[i].reports) << "frame " << i;
    }
}
