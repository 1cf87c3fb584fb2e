/*
 * Checks blend shape data from single sparse frames up to a stored and validated set.
 * BuildTwoChannelShapes fills a BlendShapeData whose frames point into one shared vertex array and
 * whose channels point at runs of frames; the lookup, round trip and damage tests start from it.
 * WriteShapes and ReadShapes pass the data through the binary transfer, and CheckAfterRead judges
 * whether those ranges still fit together.
 */
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Graphics/Mesh/BlendShapeData.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transfer/ByteArrayCache.h"
#include "Runtime/Transfer/StreamedBinaryRead.h"
#include "Runtime/Transfer/StreamedBinaryWrite.h"

namespace
{
// Two channels of 1 and 2 frames over a 4-vertex mesh.
void BuildTwoChannelShapes(BlendShapeData& data)
{
    // Frame n moves only vertex n, by n + 1 along x, so each pass appends one record to
    // data.vertices and record n belongs to frame n. The damage cases rely on that numbering.
    for (int frame = 0; frame < 3; ++frame)
    {
        Vector3f deltas[4] = {};
        deltas[frame] = Vector3f(1.0f + frame, 0, 0);
        MeshBlendShape shape;
        SetFrameVertices(deltas, nullptr, nullptr, data.vertices, shape, 4);
        data.shapes.push_back(shape);
        // Gives 100, 100 and 200: one full weight for the first channel, then a rising pair for
        // the second.
        data.fullWeights.push_back(100.0f * (frame == 0 ? 1 : frame));
    }
    MeshBlendShapeChannel first, second;
    first.Set("smile", 0, 1);
    second.Set("blink", 1, 2);
    data.channels.push_back(first);
    data.channels.push_back(second);
}

dynamic_array<uint8_t> WriteShapes(BlendShapeData& data)
{
    dynamic_array<uint8_t> bytes;
    ByteArrayCacheWriter target(bytes);
    StreamedBinaryWrite transfer(0, false);
    transfer.GetCachedWriter().InitWrite(target);
    data.Transfer(transfer);
    EXPECT_TRUE(transfer.GetCachedWriter().CompleteWriting());
    return bytes;
}

bool ReadShapes(const dynamic_array<uint8_t>& bytes, BlendShapeData& data)
{
    ByteArrayCacheReader source(bytes);
    StreamedBinaryRead transfer(0, kMemString, false);
    transfer.GetCachedReader().InitRead(source, 0, bytes.size());
    data.Transfer(transfer);
    transfer.GetCachedReader().End();
    return !transfer.HasReadError();
}
}

TEST(MeshBlendShapes, FrameKeepsOnlySignificantDeltas)
{
    struct Case { float positionDelta; float normalDelta; uint32_t entries; bool hasNormals; };
    // Position deltas of 2e-5 and 5e-6 lie on either side of the cut-off, so the first is stored
    // and the second dropped. In the last case the position delta is zero, and the normal delta
    // alone keeps the vertex and sets hasNormals.
    const Case cases[] = {{2e-5f, 0, 1, false}, {5e-6f, 0, 0, false}, {0, 0.001f, 1, true}};
    for (const Case& c : cases)
    {
        Vector3f positions[4] = {}, normals[4] = {};
        positions[2] = Vector3f(c.positionDelta, 0, 0);
        normals[2] = Vector3f(0, c.normalDelta, 0);
        dynamic_array<BlendShapeVertex> vertices;
        MeshBlendShape frame;
        SetFrameVertices(positions, normals, nullptr, vertices, frame, 4);
        EXPECT_EQ(frame.vertexCount, c.entries) << c.positionDelta;
        EXPECT_EQ(frame.hasNormals, c.hasNormals);
        EXPECT_FALSE(frame.hasTangents);
        if (c.entries == 1)
        {
            EXPECT_EQ(vertices[0].index, 2u);
        }
        Vector3f expanded[4], expandedNormals[4];
        GetFrameVertices(expanded, expandedNormals, nullptr, vertices, frame, 4);
        EXPECT_EQ(expanded[0], Vector3f());
        EXPECT_EQ(expandedNormals[2].y, c.hasNormals ? c.normalDelta : 0.0f);
    }
}

TEST(MeshBlendShapes, ChannelLookups)
{
    BlendShapeData data;
    EXPECT_EQ(data.FindChannelByName("smile"), -1);
    BuildTwoChannelShapes(data);
    // A failed FindChannelByName returns -1, so its result can be passed straight in; index 2 is
    // one past the two channels.
    EXPECT_STREQ(data.GetChannelName(-1), "");
    EXPECT_STREQ(data.GetChannelName(2), "");
    EXPECT_EQ(data.FindChannelByName("blink"), 1);
    EXPECT_EQ(data.FindChannelByNameHash(ComputeCRC32("smile", 5)), 0);
    data.Clear();
    EXPECT_TRUE(data.channels.empty());
    // Clear has to give the memory back, not just set the size to zero.
    EXPECT_EQ(data.vertices.capacity(), 0u);
}

TEST(MeshBlendShapes, StreamedRoundTrip)
{
    BlendShapeData data;
    BuildTwoChannelShapes(data);
    const dynamic_array<uint8_t> bytes = WriteShapes(data);
    // vertices: 4 + 3 x 40; shapes: 4 + 3 x 12; channels: 4 + (4 + 8 + 12) + (4 + 8 + 12); fullWeights: 4 + 12.
    EXPECT_EQ(bytes.size(), 124u + 40u + 52u + 16u);
    BlendShapeData read;
    ASSERT_TRUE(ReadShapes(bytes, read));
    ASSERT_EQ(read.channels.size(), 2u);
    EXPECT_EQ(read.channels[1].frameIndex, 1);
    EXPECT_EQ(read.channels[1].frameCount, 2);
    EXPECT_STREQ(read.GetChannelName(1), "blink");
    EXPECT_EQ(read.fullWeights.size(), 3u);
    LogCapture log;
    EXPECT_TRUE(read.CheckAfterRead("Face"));
    EXPECT_EQ(log.Entries().size(), 0u);
}

TEST(MeshBlendShapes, BrokenRecordsAreClearedWithOneError)
{
    struct Case { const char* what; void (*damage)(BlendShapeData&); };
    // The wrapping start is the subtle case: 0xFFFFFFFF plus one vertex is 0 in 32 bits, so an end
    // computed that way would look in range.
    const Case cases[] = {
        {"frame past the vertices", [](BlendShapeData& d) { d.shapes[2].vertexCount = 50; }},
        {"frame start wraps", [](BlendShapeData& d) { d.shapes[1].firstVertex = 0xFFFFFFFFu; }},
        {"short weights", [](BlendShapeData& d) { d.fullWeights.pop_back(); }},
        {"channel gap", [](BlendShapeData& d) { d.channels[1].frameIndex = 2; }},
        {"channel past the frames", [](BlendShapeData& d) { d.channels[1].frameCount = 7; }},
        {"negative frame count", [](BlendShapeData& d) { d.channels[0].frameCount = -1; }},
        {"stale name hash", [](BlendShapeData& d) { d.channels[0].nameHash ^= 1; }},
        {"indices not ascending", [](BlendShapeData& d) {
             // The copied record lands at position 3, and frame 2 now spans records 2 and 3. That
             // range is valid, but its vertex indices run 2, 0.
             BlendShapeVertex extra = d.vertices[2];
             extra.index = 0;
             d.vertices.push_back(extra);
             d.shapes[2].vertexCount = 2;
         }},
    };
    for (const Case& c : cases)
    {
        BlendShapeData data;
        BuildTwoChannelShapes(data);
        c.damage(data);
        LogCapture log;
        EXPECT_FALSE(data.CheckAfterRead("Face")) << c.what;
        // One error is expected even where the damage breaks two rules: a second channel moved to
        // frame 2 leaves frame 1 uncovered and also ends at 4 of 3 frames.
        ASSERT_EQ(log.Entries().size(), 1u) << c.what;
        EXPECT_NE(log.Entries()[0].message.find("'Face'"), std::string::npos) << c.what;
        EXPECT_TRUE(data.shapes.empty() && data.channels.empty() && data.vertices.empty() && data.fullWeights.empty()) << c.what;
    }
}
