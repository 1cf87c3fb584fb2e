/*
 * Writes a textured unit-square quad into a dynamic vertex buffer and draws it. Building takes a
 * chunk, fills four vertices and releases it; only then is it drawn, with a layout and declaration
 * obtained from the standard vertex format hooks. Those hooks live in one table shared by the
 * whole process.
 */
#include "Runtime/GfxDevice/BlitQuad.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include <utility>
#include "Runtime/GfxDevice/DynamicVBO.h"

namespace
{
// The mesh layer does not describe its standard vertex format yet: their slots hold no-op functions
// until they are.
constexpr StandardVertexFormatHooks MakeNullStandardVertexFormatHooks()
{
    StandardVertexFormatHooks hooks{};
    hooks.channelLayout = NULL_HOOK(StandardVertexFormatHooks, channelLayout);
    hooks.vertexDeclaration = NULL_HOOK(StandardVertexFormatHooks, vertexDeclaration);
    return hooks;
}
constexpr StandardVertexFormatHooks kNullStandardVertexFormatHooks = MakeNullStandardVertexFormatHooks();
StandardVertexFormatHooks s_StandardFormat = kNullStandardVertexFormatHooks;
const HookSlotName kStandardVertexFormatHooksSlots[] = {
    HOOK_SLOT(StandardVertexFormatHooks, channelLayout),
    HOOK_SLOT(StandardVertexFormatHooks, vertexDeclaration),
};
RegisterHookTable s_StandardVertexFormatHooksRegistration("StandardVertexFormatHooks", s_StandardFormat, kStandardVertexFormatHooksSlots, &kNullStandardVertexFormatHooks);

// Slightly in front of the near plane of a blit's orthographic projection.
const float kBlitDepth = 0.1f;
}

// Hands out the live table, so a function stored through this reference is used from the next
// DrawQuadChunk on.
StandardVertexFormatHooks& GetStandardVertexFormatHooks()
{
    return s_StandardFormat;
}

bool BuildBlitQuad(DynamicVBO& vbo, bool flip, const BlitSourceRect& rect, DynamicVBOChunk& chunk)
{
    float y0 = rect.y;
    float y1 = rect.y + rect.height;
    // Only the texture rows trade places; the corners stay put. With y 0.25 and height 0.5, the
    // quad's y = 0 edge samples 0.75 instead of 0.25.
    if (flip)
        std::swap(y0, y1);
    if (!vbo.GetChunk(sizeof(BlitVertex), 4, 0, kDynamicVBOQuads, chunk))
        return false;
    const float x0 = rect.x;
    const float x1 = rect.x + rect.width;
    BlitVertex* v = static_cast<BlitVertex*>(chunk.vertices);
    // The corners run around the perimeter, as a quad without indices needs; a row-by-row order
    // would make its edges cross.
    v[0] = BlitVertex{ { 0.0f, 0.0f, kBlitDepth }, { x0, y0 } };
    v[1] = BlitVertex{ { 0.0f, 1.0f, kBlitDepth }, { x0, y1 } };
    v[2] = BlitVertex{ { 1.0f, 1.0f, kBlitDepth }, { x1, y1 } };
    v[3] = BlitVertex{ { 1.0f, 0.0f, kBlitDepth }, { x1, y0 } };
    vbo.ReleaseChunk(chunk, 4, 0);
    return true;
}

// Expects a chunk that was already released. A null slot falls back to layout 0 or no declaration.
void DrawQuadChunk(DynamicVBO& vbo, uint32_t channelMask, const DynamicVBOChunk& chunk)
{
    uint32_t layout = s_StandardFormat.channelLayout != nullptr ? s_StandardFormat.channelLayout() : 0u;
    void* declaration = s_StandardFormat.vertexDeclaration != nullptr ? s_StandardFormat.vertexDeclaration(channelMask) : nullptr;
    vbo.DrawChunk(chunk, channelMask, layout, declaration);
}

// When no chunk can be had, the draw is skipped silently.
void DrawBlitQuad(DynamicVBO& vbo, uint32_t channelMask, bool flip, const BlitSourceRect& rect)
{
    DynamicVBOChunk chunk;
    if (BuildBlitQuad(vbo, flip, rect, chunk))
        DrawQuadChunk(vbo, channelMask, chunk);
}
