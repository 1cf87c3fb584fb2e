#pragma once
// Vertex input of GL draws: the GL vertex declaration (a copy of the channel layout; the device
// sets attributes before each draw instead of keeping vertex array objects per layout), its cache,
// and the attribute set-up. Attributes are numbered densely in channel order over the channels
// the program reads, as the GL programs number their vertex inputs.
#include <cstdint>
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/Interface/VertexDeclarationCache.h"

class GLFunctionsGLES;
class GfxDevice;

struct VertexDeclaration
{
    virtual ~VertexDeclaration() = default;
};

struct VertexDeclarationGLES : public VertexDeclaration
{
    explicit VertexDeclarationGLES(const VertexChannelLayout& key) : layout(key) {}
    VertexChannelLayout layout;
};

class VertexDeclarationCacheGLES : public VertexDeclarationCache
{
public:
    // The device clears the cache before it goes; what is left is destroyed here.
    ~VertexDeclarationCacheGLES() override { Clear(); }

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelLayout& layout) override;
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override;
};

// How the set-up reaches GL buffer names: the name of a stream's buffer, and the device's default
// buffer of a kind (2 for normals and tangents, 0 for the others) covering vertexCount vertices,
// with its stride. The device's own form is GetDeviceVertexBuffersGLES.
struct VertexBufferSourceGLES
{
    uint32_t (*nameOf)(const GfxBuffer* buffer);
    GfxBuffer* (*getDefault)(void* owner, int32_t kind, uint32_t vertexCount, uint32_t* stride);
    void* owner;
};

// The default-buffer kind of a channel.
int32_t GetDefaultVertexBufferKindGLES(int32_t channel);
// The two parts of the device's own source, for a GfxDevice whose buffers are BufferGLES.
uint32_t NameOfBufferGLES(const GfxBuffer* buffer);
GfxBuffer* GetDeviceDefaultVertexBufferGLES(void* owner, int32_t kind, uint32_t vertexCount, uint32_t* stride);
// Inline: every draw builds one.
inline VertexBufferSourceGLES GetDeviceVertexBuffersGLES(GfxDevice& device)
{
    return VertexBufferSourceGLES{&NameOfBufferGLES, &GetDeviceDefaultVertexBufferGLES, &device};
}

// Points the attributes at the streams for the channels of channelMask (the program's inputs);
// baseVertex moves every start (for GLs without base-vertex draws); defaultVertexCount 0 leaves
// channels without data unbound. Leaves only the attributes of this draw enabled (attribute 0
// is never disabled).
void SetupVertexInputGLES(GLFunctionsGLES& wrapper, uint32_t channelMask, const VertexDeclarationGLES& declaration,
                          const VertexStreamSource* streams, int32_t baseVertex, uint32_t streamCount,
                          uint32_t defaultVertexCount, const VertexBufferSourceGLES& buffers);
