#pragma once
// Immediate-mode drawing: vertices written one by one straight into chunks of the device's
// dynamic VBO, each full chunk drawn at once; and clearing the current render target.
#include <cstdint>
#include "Runtime/GfxDeviceShared/DynamicVBO.h"

class GfxDevice;
struct VertexDeclaration;

// Position, normal, colour and four texture coordinates: 88 bytes.
struct ImmediateVertex
{
    float position[3];
    float normal[3];
    float color[4];
    float texCoords[4][3];
};
static_assert(sizeof(ImmediateVertex) == 88, "the immediate vertex layout is 88 bytes");

struct VertexChannelLayout;

// The channels of an ImmediateVertex, for callers that write such vertices into a chunk of
// their own and draw it in parts.
const VertexChannelLayout& GetImmediateVertexLayout();

enum ImmediateFlags : uint32_t
{
    kImmediateDrawWithoutPass = 1,
};

class ImmediateModeState
{
public:
    static const uint32_t kChunkVertices = 768;
    static const uint32_t kAllChannels = 127;

    explicit ImmediateModeState(GfxDevice& device);

    void Begin(int primitiveType, uint32_t channelMask, uint32_t flags);
    void Vertex(float x, float y, float z);
    void Normal(float x, float y, float z);
    void Color(float r, float g, float b, float a);
    void TexCoordAll(float x, float y, float z);
    void TexCoord(int unit, float x, float y, float z);
    void End();
    void ResetVertex();
    // Device state invalidation: the current vertex starts over unless a batch is open.
    void Reset();

    bool IsOpen() const { return m_Write != nullptr; }
    uint32_t GetVertexCount() const { return m_Count; }

private:
    bool OpenChunk();

    GfxDevice& m_Device;
    // The device keeps one declaration per layout for its whole life, and every batch draws with
    // the same layout: looked up once, on the first batch that gets one.
    VertexDeclaration* m_Declaration = nullptr;
    uint32_t m_ChannelMask = kAllChannels;
    ImmediateVertex* m_Write = nullptr;
    DynamicVBOChunk m_Chunk;
    ImmediateVertex m_Current;
    ImmediateVertex m_Saved;
    int32_t m_Type = 0;
    uint32_t m_Count = 0;
    uint32_t m_Flags = 0;
};

// Clears on the calling thread's device: with its Clear, or with a quad of the built-in clear
// shader when the device's clear would reach outside a partial viewport.
void ClearRenderTarget(uint32_t clearFlags, const float color[4], uint32_t stencil, float depth);
void ClearRenderTargetWithQuad(uint32_t clearFlags, const float color[4], uint32_t stencil, float depth);
// Releases a dynamic-VBO chunk on the real device when it is still handed out.
void ReleaseRealDeviceChunk(DynamicVBOChunk& chunk);
