/*
 * Collects vertices given one at a time into a dynamic-VBO chunk and draws the chunk when it fills
 * or the batch ends. Begin opens a chunk, and a non-null write pointer is the sign that a batch is
 * open; Normal, Color and TexCoord change a current vertex, which Vertex then copies out whole;
 * End hands the chunk back and draws it. The rest clears the render target, through the device's
 * own clear or a quad drawn with the device's immediate calls, and returns a chunk still held on
 * the real device.
 */
#include "Runtime/GfxDevice/Interface/ImmediateMode.h"
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
const int kFragmentStage = 1;

// Seven float channels: position, normal, colour, four texture coordinates.
VertexChannelLayout MakeImmediateLayout()
{
    // Each offset is the sum of the float channels before it: position ends at 12, normal at 24,
    // the four-float colour at 40, and four 12-byte coordinates at 88, the size of
    // ImmediateVertex. A change to that struct must be repeated here.
    VertexChannelLayout layout = {};
    const uint8_t offsets[7] = {0, 12, 24, 40, 52, 64, 76};
    const uint8_t dimensions[7] = {3, 3, 4, 3, 3, 3, 3};
    for (int i = 0; i < 7; ++i)
        layout.channels[i] = ChannelInfo{0, offsets[i], 0, dimensions[i]};
    return layout;
}

const VertexChannelLayout kImmediateLayout = MakeImmediateLayout();

// Counts whole primitives and ignores leftover vertices: 7 vertices make 2 listed triangles or 5
// strip triangles. The strip cases test the count first, because 1 - 2 would wrap to a huge
// unsigned number.
uint32_t PrimitiveCount(int type, uint32_t count)
{
    switch (type)
    {
        case kPrimitiveTriangles: return count / 3;
        case kPrimitiveTriangleStrip: return count > 2 ? count - 2 : 0;
        case kPrimitiveQuads: return count / 4;
        case kPrimitiveLines: return count / 2;
        case kPrimitiveLineStrip: return count > 1 ? count - 1 : 0;
        case kPrimitivePoints: return count;
        default: return 0;
    }
}
}

const VertexChannelLayout& GetImmediateVertexLayout()
{
    return kImmediateLayout;
}

ImmediateModeState::ImmediateModeState(GfxDevice& device)
    : m_Device(device)
{
    memset(&m_Current, 0, sizeof(m_Current));
    memset(&m_Saved, 0, sizeof(m_Saved));
    ResetVertex();
}

bool ImmediateModeState::OpenChunk()
{
    // Everything is cleared before the request, so a failed GetChunk leaves m_Write null and later
    // Vertex and End calls do nothing.
    m_Chunk = DynamicVBOChunk();
    m_Write = nullptr;
    m_Count = 0;
    if (!m_Device.GetDynamicVBO().GetChunk(sizeof(ImmediateVertex), kChunkVertices, 0, DynamicVBORenderMode(m_Type), m_Chunk))
        return false;
    m_Write = static_cast<ImmediateVertex*>(m_Chunk.vertices);
    return m_Write != nullptr;
}

void ImmediateModeState::Begin(int primitiveType, uint32_t channelMask, uint32_t flags)
{
    // A Begin inside an open batch is ignored; the batch goes on with its own type, mask and
    // flags.
    if (m_Write != nullptr)
        return;
    m_Type = primitiveType;
    m_Flags = flags;
    m_ChannelMask = channelMask == 0xFFFFFFFFu ? kAllChannels : channelMask;
    OpenChunk();
    ResetVertex();
}

void ImmediateModeState::ResetVertex()
{
    // Colour is the exception to zero: it starts opaque white, so vertices given without a Color
    // call are not black.
    memset(&m_Current, 0, sizeof(m_Current));
    for (float& c : m_Current.color)
        c = 1.0f;
}

void ImmediateModeState::Reset()
{
    // An open batch keeps its vertices: state invalidation (plug-in events) may come between
    // Begin and End, and dropping the batch would lose what the caller drew.
    if (m_Write == nullptr)
        ResetVertex();
}

void ImmediateModeState::Normal(float x, float y, float z)
{
    m_Current.normal[0] = x;
    m_Current.normal[1] = y;
    m_Current.normal[2] = z;
}

void ImmediateModeState::Color(float r, float g, float b, float a)
{
    m_Current.color[0] = r;
    m_Current.color[1] = g;
    m_Current.color[2] = b;
    m_Current.color[3] = a;
}

void ImmediateModeState::TexCoordAll(float x, float y, float z)
{
    for (int unit = 0; unit < 4; ++unit)
        TexCoord(unit, x, y, z);
}

void ImmediateModeState::TexCoord(int unit, float x, float y, float z)
{
    if (unit < 0 || unit >= 4)
        return;
    m_Current.texCoords[unit][0] = x;
    m_Current.texCoords[unit][1] = y;
    m_Current.texCoords[unit][2] = z;
}

void ImmediateModeState::Vertex(float x, float y, float z)
{
    if (m_Write == nullptr)
        return;
    m_Current.position[0] = x;
    m_Current.position[1] = y;
    m_Current.position[2] = z;
    *m_Write++ = m_Current;
    ++m_Count;
    // Vertex 767 has to be kept now: when the next chunk needs it, m_Current already holds vertex
    // 768.
    if (m_Type == kPrimitiveTriangleStrip && m_Count == kChunkVertices - 1)
        m_Saved = m_Current;
    if (m_Count < kChunkVertices)
        return;

    // The chunk is full: draw it and go on in a new one. Strips carry their open end over (a
    // triangle strip its last two vertices, a line strip its last one) so no primitive is lost.
    const int type = m_Type;
    const uint32_t flags = m_Flags;
    const uint32_t mask = m_ChannelMask;
    // 768 divides by 2, 3 and 4, so line, triangle and quad lists end on a whole primitive here
    // and carry nothing over. It is also even, so a triangle strip restarted from its last two
    // vertices keeps its winding.
    End();
    m_Type = type;
    m_Flags = flags;
    m_ChannelMask = mask;
    // Without a new chunk the batch is closed, and its remaining vertices are dropped.
    if (!OpenChunk())
        return;
    if (type == kPrimitiveTriangleStrip)
    {
        *m_Write++ = m_Saved;
        *m_Write++ = m_Current;
        m_Count = 2;
    }
    else if (type == kPrimitiveLineStrip)
    {
        *m_Write++ = m_Current;
        m_Count = 1;
    }
}

void ImmediateModeState::End()
{
    if (m_Write == nullptr)
        return;
    const uint32_t primitives = PrimitiveCount(m_Type, m_Count);
    bool passSet = true;
    if ((m_Flags & kImmediateDrawWithoutPass) == 0 && !m_Device.IsShaderActive(kFragmentStage))
    {
        ErrorString("GL.End requires material.SetPass before!");
        passSet = false;
    }
    if (m_Declaration == nullptr)
        m_Declaration = m_Device.GetVertexDeclaration(kImmediateLayout);
    DynamicVBO& vbo = m_Device.GetDynamicVBO();
    // The chunk goes back with the count really written, before the draw, and also when nothing
    // will be drawn; otherwise it would stay handed out.
    vbo.ReleaseChunk(m_Chunk, m_Count, 0);
    if (primitives > 0 && passSet)
        vbo.DrawChunk(m_Chunk, m_ChannelMask, sizeof(ImmediateVertex), m_Declaration);
    m_Write = nullptr;
    m_Chunk = DynamicVBOChunk();
    m_Count = 0;
}

void ClearRenderTarget(uint32_t clearFlags, const float color[4], uint32_t stencil, float depth)
{
    GfxDevice& device = GetGfxDevice();
    const RectInt viewport = device.GetViewport();
    RenderSurfaceHandle target = device.GetActiveRenderColorSurface(0);
    const int mip = device.GetActiveMipLevel();
    // The size is that of the active mip: a 256-wide target at mip 3 counts as 32, and a shift
    // down to 0 is raised to 1. With no colour target, 1 by 1 is assumed.
    int width = target != nullptr ? target->width >> mip : 1;
    int height = target != nullptr ? target->height >> mip : 1;
    width = width > 1 ? width : 1;
    height = height > 1 ? height : 1;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool wholeTarget = viewport.x == 0 && viewport.y == 0 && viewport.width == width && viewport.height == height;
    if ((caps.clearIgnoresViewport && !wholeTarget) || caps.forceClearWithQuad)
        ClearRenderTargetWithQuad(clearFlags, color, stencil, depth);
    else
        device.Clear(clearFlags, color, depth, stencil);
}

void ClearRenderTargetWithQuad(uint32_t clearFlags, const float color[4], uint32_t, float)
{
    GfxDeviceHooks& hooks = GetGfxDeviceHooks();
    if (hooks.applyInternalClearPass == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    // The full-screen projection replaces the caller's matrices, so both ways out below put all
    // three back.
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedProjection = device.GetProjectionMatrix();
    device.LoadFullScreenOrtho(-1.0f, 100.0f);
    uint32_t channelMask = 0;
    if (!hooks.applyInternalClearPass(int(clearFlags & 7), &channelMask))
    {
        device.SetProjectionMatrix(savedProjection);
        device.SetViewMatrix(savedView);
        device.SetWorldMatrix(savedWorld);
        return;
    }
    const bool wireframe = device.GetWireframe();
    // With wireframe left on, only the quad's edges would be drawn.
    device.SetWireframe(false);
    device.ImmediateBegin(kPrimitiveQuads, channelMask);
    device.ImmediateColor(color[0], color[1], color[2], color[3]);
    device.ImmediateVertex(0.0f, 0.0f, -100.0f);
    device.ImmediateVertex(0.0f, 1.0f, -100.0f);
    device.ImmediateVertex(1.0f, 1.0f, -100.0f);
    device.ImmediateVertex(1.0f, 0.0f, -100.0f);
    device.ImmediateEnd();
    device.SetWireframe(wireframe);
    device.SetProjectionMatrix(savedProjection);
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

void ReleaseRealDeviceChunk(DynamicVBOChunk& chunk)
{
    GfxDevice* real = GetRealGfxDevice();
    if (real == nullptr)
        return;
    DynamicVBO& vbo = real->GetDynamicVBO();
    // A chunk that was already returned is skipped, so it is not released twice.
    if (vbo.IsChunkInUse())
        vbo.ReleaseChunk(chunk, chunk.vertexCount, chunk.indexCount);
}
