#include "Runtime/GfxDevice/opengles/VertexInputGLES.h"
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLFunctionsGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESHooks.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
const int32_t kChannelNormal = 1;
const int32_t kChannelTangent = 7;
}

uint32_t NameOfBufferGLES(const GfxBuffer* buffer)
{
    const BufferGLES* record = static_cast<const BufferGLES*>(buffer);
    return record != nullptr && record->data != nullptr ? record->data->GetName() : 0;
}

GfxBuffer* GetDeviceDefaultVertexBufferGLES(void* owner, int32_t kind, uint32_t vertexCount, uint32_t* stride)
{
    return static_cast<GfxDevice*>(owner)->GetDefaultVertexBuffer(kind, vertexCount, stride);
}

VertexDeclaration* VertexDeclarationCacheGLES::CreateVertexDeclaration(const VertexChannelLayout& layout)
{
    return TOVAN_NEW(VertexDeclarationGLES, kMemGfxDevice)(layout);
}

void VertexDeclarationCacheGLES::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    TOVAN_DELETE(declaration, kMemGfxDevice);
}

// Normals and tangents read the (0, 0, -1) normal and (1, 0, 0, -1) tangent of kind 2; the rest
// reads kind 0 (white for colours).
int32_t GetDefaultVertexBufferKindGLES(int32_t channel)
{
    return channel == kChannelNormal || channel == kChannelTangent ? 2 : 0;
}


namespace
{
uint64_t LayoutWord(const VertexChannelLayout& layout, int word)
{
    uint64_t value;
    memcpy(&value, reinterpret_cast<const uint8_t*>(&layout) + word * 8, sizeof(value));
    return value;
}

// A stream's GL name; the device's own source is named inline, since the check below runs
// before every draw.
uint32_t StreamName(const VertexBufferSourceGLES& buffers, const GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return 0;
    return buffers.nameOf == &NameOfBufferGLES ? NameOfBufferGLES(buffer) : buffers.nameOf(buffer);
}

// Whether the last set-up had these inputs. Compared field by field, cheapest first: this runs
// before every draw.
bool IsLastVertexInput(const VertexInputKeyGLES& last, uint32_t channelMask, const VertexDeclarationGLES& declaration, const VertexStreamSource* streams,
                       int32_t baseVertex, uint32_t streamCount, uint32_t defaultVertexCount, int32_t maxAttributes, const VertexBufferSourceGLES& buffers)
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

void RememberVertexInput(VertexInputKeyGLES& key, uint32_t channelMask, const VertexDeclarationGLES& declaration, const VertexStreamSource* streams,
                         int32_t baseVertex, uint32_t streamCount, uint32_t defaultVertexCount, int32_t maxAttributes, const VertexBufferSourceGLES& buffers)
{
    for (int word = 0; word < 4; ++word)
        key.layout[word] = LayoutWord(declaration.layout, word);
    key.channelMask = channelMask;
    key.baseVertex = baseVertex;
    key.streamCount = streamCount;
    key.maxAttributes = maxAttributes;
    key.defaultsAllowed = defaultVertexCount != 0;
    for (uint32_t i = 0; i < streamCount; ++i)
    {
        key.streamNames[i] = StreamName(buffers, streams[i].buffer);
        key.streamStrides[i] = streams[i].stride;
    }
}

// The set-up itself, out of line so that the check before it stays a short leaf.
[[gnu::noinline]] void SetUpVertexInputAnew(GLFunctionsGLES& wrapper, uint32_t channelMask, const VertexDeclarationGLES& declaration,
                                            const VertexStreamSource* streams, int32_t baseVertex, uint32_t streamCount, uint32_t defaultVertexCount,
                                            int32_t maxAttributes, const VertexBufferSourceGLES& buffers)
{
    GLStateMirror& mirror = wrapper.state;
    VertexInputKeyGLES& last = mirror.lastVertexInput;
    // Default buffers are asked for anew each time (they grow with the vertex count), and a warned
    // set-up warns again: neither is remembered.
    bool remember = streamCount <= uint32_t(kVertexInputKeyStreams);
    uint32_t bound = 0;
    int32_t attribute = 0;
    // Only the channels the program reads are visited, lowest first.
    for (uint32_t read = channelMask; read != 0; read &= read - 1)
    {
        const int32_t channel = __builtin_ctz(read);
        const ChannelInfo& info = declaration.layout.channels[channel];
        // Every channel the program reads owns an attribute index, bound or not.
        const int32_t index = attribute++;
        if (info.dimension == 0)
            continue;
        const GfxBuffer* buffer = nullptr;
        uint32_t stride = 0;
        if (info.stream < streamCount)
        {
            buffer = streams[info.stream].buffer;
            stride = streams[info.stream].stride;
        }
        else if (info.stream == streamCount && defaultVertexCount != 0)
        {
            buffer = buffers.getDefault(buffers.owner, GetDefaultVertexBufferKindGLES(channel), defaultVertexCount, &stride);
            remember = false;
        }
        if (buffer == nullptr)
            continue;
        if (index >= maxAttributes)
        {
            PrintConsole("OpenGL warning: Trying to bind too many vertex attributes (got %i max is %i).\n", index, maxAttributes);
            remember = false;
            continue;
        }
        const uint64_t offset = uint64_t(int64_t(baseVertex) * int64_t(stride)) + info.offset;
        wrapper.SetVertexAttribute(uint32_t(index), buffers.nameOf(buffer), info.format, info.dimension, int32_t(stride), offset);
        bound |= 1u << index;
    }
    uint32_t stale = ~bound & ~1u & (maxAttributes >= 32 ? ~0u : (1u << maxAttributes) - 1u);
    // With the mirror on, only attributes it records as enabled can need disabling.
    if (wrapper.state.mirrorEnabled)
        stale &= wrapper.state.enabledAttributeMask;
    for (; stale != 0; stale &= stale - 1)
        wrapper.DisableVertexAttribute(uint32_t(__builtin_ctz(stale)));
    last.valid = remember;
    if (remember)
    {
        RememberVertexInput(last, channelMask, declaration, streams, baseVertex, streamCount, defaultVertexCount, maxAttributes, buffers);
        last.serial = mirror.attributeSerial;
    }
}
}

void SetupVertexInputGLES(GLFunctionsGLES& wrapper, uint32_t channelMask, const VertexDeclarationGLES& declaration,
                          const VertexStreamSource* streams, int32_t baseVertex, uint32_t streamCount,
                          uint32_t defaultVertexCount, const VertexBufferSourceGLES& buffers)
{
    static_assert(sizeof(VertexInputKeyGLES::layout) == sizeof(VertexChannelLayout), "the key holds the whole layout");
    const int32_t maxAttributes = GetGraphicsCapsForGLES(nullptr).gl.maxVertexAttributes;
    channelMask &= (1u << kShaderChannelCount) - 1u;
    // Draws of one mesh in a row repeat the same inputs. When the mirror holds the attributes the
    // last set-up left and nothing has written attributes since, every attribute call of the
    // set-up would be answered by the mirror and nothing would be disabled: it is already in place.
    const GLStateMirror& mirror = wrapper.state;
    const VertexInputKeyGLES& last = mirror.lastVertexInput;
    if (mirror.mirrorEnabled && last.valid && last.serial == mirror.attributeSerial
        && IsLastVertexInput(last, channelMask, declaration, streams, baseVertex, streamCount, defaultVertexCount, maxAttributes, buffers))
        return;
    SetUpVertexInputAnew(wrapper, channelMask, declaration, streams, baseVertex, streamCount, defaultVertexCount, maxAttributes, buffers);
}
