/*
 * Builds the four-vertex quad of a blit in a dynamic vertex buffer and draws it. DrawBlitQuad
 * chains two halves: BuildBlitQuad gets, fills and releases a chunk, then DrawQuadChunk fetches a
 * vertex declaration through the hook table and hands it to the draw. The halves may be called
 * apart, but a chunk has to be released before it is drawn.
 */
#include "Runtime/GfxDeviceShared/BlitQuad.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include <utility>
#include "Runtime/GfxDeviceShared/DynamicVBO.h"

namespace
{
// The mesh layer fills it with its standard vertex formats.
StandardVertexFormatHooks s_StandardFormat = {};
const HookSlotName kStandardVertexFormatHooksSlots[] = {
    HOOK_SLOT(StandardVertexFormatHooks, vertexDeclaration),
};
RegisterHookTable s_StandardVertexFormatHooksRegistration("StandardVertexFormatHooks", s_StandardFormat, kStandardVertexFormatHooksSlots);

// Slightly in front of the near plane of a blit's orthographic projection.
const float kBlitDepth = 0.1f;
// Position and first texture coordinate, the two channels of BlitVertex.
const uint32_t kBlitChannels = 0x09;
}

StandardVertexFormatHooks& GetStandardVertexFormatHooks()
{
    return s_StandardFormat;
}

bool BuildBlitQuad(DynamicVBO& vbo, bool flip, const BlitSourceRect& rect, DynamicVBOChunk& chunk)
{
    float y0 = rect.y;
    float y1 = rect.y + rect.height;
    // Only the texture rows trade places, so the winding stays the same: with y 0 and height 1,
    // the corner at position y 0 gets v 1 when flipped.
    if (flip)
        std::swap(y0, y1);
    if (!vbo.GetChunk(sizeof(BlitVertex), 4, 0, kDynamicVBOQuads, chunk))
        return false;
    const float x0 = rect.x;
    const float x1 = rect.x + rect.width;
    BlitVertex* v = static_cast<BlitVertex*>(chunk.vertices);
    // The corners run round the perimeter, because the chunk has no indices to reorder them.
    v[0] = BlitVertex{ { 0.0f, 0.0f, kBlitDepth }, { x0, y0 } };
    v[1] = BlitVertex{ { 0.0f, 1.0f, kBlitDepth }, { x0, y1 } };
    v[2] = BlitVertex{ { 1.0f, 1.0f, kBlitDepth }, { x1, y1 } };
    v[3] = BlitVertex{ { 1.0f, 0.0f, kBlitDepth }, { x1, y0 } };
    vbo.ReleaseChunk(chunk, 4, 0);
    return true;
}

void DrawQuadChunk(DynamicVBO& vbo, uint32_t formatChannels, uint32_t requestedChannels, const DynamicVBOChunk& chunk)
{
    // The hook takes the format first, DrawChunk the requested channels first; both are uint32_t,
    // so the compiler would not notice a swap.
    void* declaration = s_StandardFormat.vertexDeclaration(formatChannels, requestedChannels);
    vbo.DrawChunk(chunk, requestedChannels, formatChannels, declaration);
}

void DrawBlitQuad(DynamicVBO& vbo, uint32_t requestedChannels, bool flip, const BlitSourceRect& rect)
{
    DynamicVBOChunk chunk;
    if (BuildBlitQuad(vbo, flip, rect, chunk))
        DrawQuadChunk(vbo, kBlitChannels, requestedChannels, chunk);
}
