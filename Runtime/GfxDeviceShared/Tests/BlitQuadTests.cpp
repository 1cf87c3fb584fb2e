// The blit quad, the default renderer job data and the per-stage program values, with a
// recording dynamic vertex buffer.
#include "Runtime/GfxDeviceShared/BlitQuad.h"
#include "Runtime/GfxDeviceShared/DynamicVBO.h"
#include "Runtime/GfxDeviceShared/PassProgramValues.h"
#include "Runtime/GfxDeviceShared/RendererJobData.h"
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Core/Hooks/HookTables.h"

namespace
{
// Lends its own four-vertex array as the chunk, so a test can read the written vertices
// afterwards, and records what was requested, released and drawn. A fresh instance starts with
// nothing recorded and room available.
class RecordingVBO : public DynamicVBO
{
public:
    bool GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, DynamicVBORenderMode mode, DynamicVBOChunk& chunk) override
    {
        requested = { stride, maxVertices, maxIndices, uint32_t(mode) };
        // The request is recorded even when it is refused; the chunk is then left untouched.
        if (full)
            return false;
        chunk.vertices = vertices;
        chunk.vertexStride = stride;
        chunk.renderMode = mode;
        return true;
    }
    void ReleaseChunk(DynamicVBOChunk& chunk, uint32_t vertexCount, uint32_t indexCount) override
    {
        // The final counts reach the chunk only here, and DrawChunk reads the vertex count from
        // it, so a quad must be released before it is drawn.
        chunk.vertexCount = vertexCount;
        chunk.indexCount = indexCount;
        released = true;
    }
    void DrawChunk(const DynamicVBOChunk& chunk, uint32_t channelMask, uint32_t, void* vertexDeclaration) override
    {
        drawnVertices = chunk.vertexCount;
        drawnChannels = channelMask;
        drawnDeclaration = vertexDeclaration;
    }

    bool full = false;
    bool released = false;
    std::vector<uint32_t> requested;
    BlitVertex vertices[4] = {};
    uint32_t drawnVertices = 0;
    uint32_t drawnChannels = 0;
    void* drawnDeclaration = nullptr;
};

// The mesh layer's answer for the blit's format (position and first texture coordinates).
int s_BlitDeclaration = 0;
// Answers for one pair of masks only. A draw that carries this address therefore shows that both
// the format and the requested channels were passed as 0x9.
void* DeclarationOf(uint32_t formatChannels, uint32_t requestedChannels)
{
    return formatChannels == 0x9u && requestedChannels == 0x9u ? &s_BlitDeclaration : nullptr;
}
}

TEST(BlitQuad, CoversTheUnitSquareWithTheSourceRectangle)
{
    struct Case { bool flip; float v[4]; };
    // Without the flip, v follows the y of the position; with it, v is 1 - y. Vertex 1 at (0, 1)
    // thus reads v = 1 unflipped and v = 0 flipped, while u follows x in both cases.
    const Case cases[] = {
        { false, { 0, 1, 1, 0 } },
        { true, { 1, 0, 0, 1 } },
    };
    const float positions[4][2] = { { 0, 0 }, { 0, 1 }, { 1, 1 }, { 1, 0 } };
    const float u[4] = { 0, 0, 1, 1 };
    for (const Case& c : cases)
    {
        RecordingVBO vbo;
        DynamicVBOChunk chunk;
        ASSERT_TRUE(BuildBlitQuad(vbo, c.flip, BlitSourceRect{ 0, 0, 1, 1 }, chunk));
        // In order: stride, vertices, indices, render mode. The stride of 20 is three position
        // floats and two texture coordinates at 4 bytes each, and the quad asks for no indices.
        EXPECT_EQ(vbo.requested, std::vector<uint32_t>({ 20u, 4u, 0u, 2u }));
        EXPECT_TRUE(vbo.released);
        EXPECT_EQ(chunk.vertexCount, 4u);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(vbo.vertices[i].position[0], positions[i][0]) << i;
            EXPECT_EQ(vbo.vertices[i].position[1], positions[i][1]) << i;
            EXPECT_FLOAT_EQ(vbo.vertices[i].position[2], 0.1f);
            EXPECT_EQ(vbo.vertices[i].uv[0], u[i]) << i;
            EXPECT_EQ(vbo.vertices[i].uv[1], c.v[i]) << c.flip << i;
        }
    }
}

TEST(BlitQuad, AFullBufferDrawsNothing)
{
    RecordingVBO vbo;
    // GetChunk now refuses, so neither the release nor the draw may follow.
    vbo.full = true;
    DrawBlitQuad(vbo, 0x9, false, BlitSourceRect{ 0.25f, 0.5f, 0.5f, 0.25f });
    EXPECT_FALSE(vbo.released);
    EXPECT_EQ(vbo.drawnVertices, 0u);

    vbo.full = false;
    // The declaration is looked up through this hook, so the draw below can only be checked if the
    // installation succeeded.
    ASSERT_TRUE(InstallHook(GetStandardVertexFormatHooks().vertexDeclaration, &DeclarationOf));
    DrawBlitQuad(vbo, 0x9, false, BlitSourceRect{ 0.25f, 0.5f, 0.5f, 0.25f });
    // The hook table outlives the test, so the function is taken out again before other tests run.
    ClearHook(GetStandardVertexFormatHooks().vertexDeclaration);
    EXPECT_EQ(vbo.drawnVertices, 4u);
    EXPECT_EQ(vbo.drawnChannels, 0x9u);
    EXPECT_EQ(vbo.drawnDeclaration, &s_BlitDeclaration) << "the quad is drawn with the mesh layer's declaration of its format";
    // Vertex 2 is the (1, 1) corner, where each coordinate is the rectangle's start plus its size:
    // u = 0.25 + 0.5 and v = 0.5 + 0.25, both 0.75.
    EXPECT_EQ(vbo.vertices[2].uv[0], 0.75f);
    EXPECT_EQ(vbo.vertices[2].uv[1], 0.75f);
}

TEST(RendererJobData, StartsWithTheSceneAndAnUnsetCount)
{
    // The record only stores the scene pointer and nothing reads through it, so an invented
    // address is enough to compare.
    RendererScene* scene = reinterpret_cast<RendererScene*>(uintptr_t(0x100));
    // This overload forwards to the one without a renderer, so both are exercised.
    RendererJobData* data = CreateRendererJobData(scene, nullptr, kMemTempAlloc);
    EXPECT_EQ(data->scene, scene);
    EXPECT_EQ(data->rendererCount, UINT32_MAX);
    FreeRendererJobData(data, kMemTempAlloc);
}

namespace
{
// Each parameter set writes as many bytes as its address's low byte says, all of that value.
bool WriteFakeProgramValues(GpuProgramParameters& parameters, const void*, void*, dynamic_array<uint8_t>& buffer)
{
    // The reference is used only as a number and never read through: the set at 0x3003 writes
    // three bytes of 3, the one at 0x4040 writes 64 bytes of 0x40.
    uint8_t size = uint8_t(reinterpret_cast<uintptr_t>(&parameters));
    for (uint8_t i = 0; i < size; ++i)
        buffer.push_back(size);
    return true;
}
}

TEST(PassProgramValues, StagesWithoutProgramsStayEmptyAndAddressesPointIntoTheFinalBuffer)
{
    SetWriteProgramValuesHook(&WriteFakeProgramValues);
    GpuProgram* vertexProgram = reinterpret_cast<GpuProgram*>(uintptr_t(0x1000));
    GpuProgram* fragmentProgram = reinterpret_cast<GpuProgram*>(uintptr_t(0x2000));
    PassStageEntry vertex = { vertexProgram, reinterpret_cast<GpuProgramParameters*>(uintptr_t(0x3003)) };
    PassStageEntry fragment = { fragmentProgram, reinterpret_cast<GpuProgramParameters*>(uintptr_t(0x4040)) };
    // The four stages not listed are null through aggregate initialisation.
    const PassStageEntry* stages[kShaderStageCount] = { &vertex, &fragment };

    dynamic_array<uint8_t> buffer;
    // Its arrays start with indeterminate values, so the null checks at the end depend on the call
    // clearing every stage.
    PassProgramValues out;
    CollectPassProgramValues(buffer, out, stages, nullptr, nullptr);
    EXPECT_EQ(out.programs[0], vertexProgram);
    EXPECT_EQ(out.programs[1], fragmentProgram);
    EXPECT_EQ(out.values[0], buffer.data());
    // The vertex stage wrote 3 bytes, so the fragment values start at offset 3. Comparing with
    // data() after the call would expose an address taken before the buffer moved.
    EXPECT_EQ(out.values[1], buffer.data() + 3);
    EXPECT_EQ(out.values[1][0], 0x40);
    for (int stage = 2; stage < kShaderStageCount; ++stage)
    {
        EXPECT_EQ(out.programs[stage], nullptr);
        EXPECT_EQ(out.parameters[stage], nullptr);
        EXPECT_EQ(out.values[stage], nullptr);
    }
    // The hook is process-wide and has to be cleared for the tests that follow.
    SetWriteProgramValuesHook(nullptr);
}
