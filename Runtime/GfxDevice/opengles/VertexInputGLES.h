#pragma once
// Vertex input of GL draws: the GL vertex declaration (a copy of the channel layout; the device
// sets attributes before each draw instead of keeping vertex array objects per layout), its cache,
// and the attribute set-up. Attributes are numbered densely in channel order over the channels
// the program reads, as the GL programs number their vertex inputs.
#include <cstdint>
#include <cstring>
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/Interface/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLFunctionsGLES.h"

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
inline uint32_t NameOfBufferGLES(const GfxBuffer* buffer)
{
    const BufferGLES* record = static_cast<const BufferGLES*>(buffer);
    return record != nullptr && record->data != nullptr ? record->data->GetName() : 0;
}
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

// The set-up that reaches the wrapper, for inputs that are not known to be in place.
void SetUpVertexInputAnewGLES(GLFunctionsGLES& wrapper, uint32_t channelMask, const VertexDeclarationGLES& declaration, const VertexStreamSource* streams,
                              int32_t baseVertex, uint32_t streamCount, uint32_t defaultVertexCount, int32_t maxAttributes,
                              const VertexBufferSourceGLES& buffers);

namespace vertexinput
{
inline uint64_t LayoutWord(const VertexChannelLayout& layout, int word)
{
    uint64_t value;
    memcpy(&value, reinterpret_cast<const uint8_t*>(&layout) + word * 8, sizeof(value));
    return value;
}

// A stream's GL name; the device's own source is named inline, since the check below runs
// before every draw.
inline uint32_t StreamName(const VertexBufferSourceGLES& buffers, const GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return 0;
    return buffers.nameOf == &NameOfBufferGLES ? NameOfBufferGLES(buffer) : buffers.nameOf(buffer);
}

// Whether the last set-up had these inputs. Compared field by field, cheapest first: this runs
// before every draw.
inline bool IsLastVertexInput(const VertexInputKeyGLES& last, uint32_t channelMask, const VertexDeclarationGLES& declaration,
                              const VertexStreamSource* streams, int32_t baseVertex, uint32_t streamCount, uint32_t defaultVertexCount,
                              int32_t maxAttributes, const VertexBufferSourceGLES& buffers)
{
    if (last.channelMask != channelMask || last.baseVertex != baseVertex || last.streamCount != streamCount || last.maxAttributes != maxAttributes
        || last.defaultsAllowed != uint8_t(defaultVertexCount != 0))
        return false;
    for (int word = 0; word < 4; ++word)
    {
        if (last.layout[word] != LayoutWord(declaration.layout, word))
            return false;
    }
    for (uint32_t i = 0; i < streamCount; ++i)
    {
        // The names, not the buffer objects: a buffer that recreated its GL storage has a new name.
        if (last.streamStrides[i] != streams[i].stride || last.streamNames[i] != StreamName(buffers, streams[i].buffer))
            return false;
    }
    return true;
}
}

// SetupVertexInputGLES with the capabilities' maxVertexAttributes given: a draw that has read the
// capabilities already passes it. Inline, so that the check that the inputs are already in place
// runs within the draw's own code; only a set-up that must reach GL leaves it.
inline void SetupVertexInputWithLimitGLES(GLFunctionsGLES& wrapper, int32_t maxAttributes, uint32_t channelMask, const VertexDeclarationGLES& declaration,
                                          const VertexStreamSource* streams, int32_t baseVertex, uint32_t streamCount, uint32_t defaultVertexCount,
                                          const VertexBufferSourceGLES& buffers)
{
    static_assert(sizeof(VertexInputKeyGLES::layout) == sizeof(VertexChannelLayout), "the key holds the whole layout");
    channelMask &= (1u << kShaderChannelCount) - 1u;
    // Draws of one mesh in a row repeat the same inputs. When the mirror holds the attributes the
    // last set-up left and nothing has written attributes since, every attribute call of the
    // set-up would be answered by the mirror and nothing would be disabled: it is already in place.
    const GLStateMirror& mirror = wrapper.state;
    const VertexInputKeyGLES& last = mirror.lastVertexInput;
    if (mirror.mirrorEnabled && last.valid && last.serial == mirror.attributeSerial
        && vertexinput::IsLastVertexInput(last, channelMask, declaration, streams, baseVertex, streamCount, defaultVertexCount, maxAttributes, buffers))
        return;
    SetUpVertexInputAnewGLES(wrapper, channelMask, declaration, streams, baseVertex, streamCount, defaultVertexCount, maxAttributes, buffers);
}
