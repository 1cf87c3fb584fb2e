/*
 * Connects the vertex streams of a draw to the attributes of the GL program. A set-up walks the
 * channels the program reads, hands out attribute indices in channel order, points each at its
 * stream or at a default buffer, and disables attributes left over from before. What was set up is
 * then noted in the state mirror as a key with a serial, unless it used default buffers, drew a
 * warning or had too many streams. Declarations are created and destroyed here too, and supply the
 * layout the walk reads.
 */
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
// Positions in the layout's channel array, the same slots the skinning layout fills with normals
// and tangents.
const int32_t kChannelNormal = 1;
const int32_t kChannelTangent = 7;
}

// Has the form of the getDefault call made below. The cast is unchecked, so owner must point to a
// GfxDevice.
GfxBuffer* GetDeviceDefaultVertexBufferGLES(void* owner, int32_t kind, uint32_t vertexCount, uint32_t* stride)
{
    return static_cast<GfxDevice*>(owner)->GetDefaultVertexBuffer(kind, vertexCount, stride);
}

// The caller owns the result and must hand it back to DestroyVertexDeclaration, which frees it
// under the same memory label.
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
// The caller must have checked that streamCount is at most kVertexInputKeyStreams, since the loop
// fills the key's arrays without a bound of its own.
void RememberVertexInput(VertexInputKeyGLES& key, uint32_t channelMask, const VertexDeclarationGLES& declaration, const VertexStreamSource* streams,
                         int32_t baseVertex, uint32_t streamCount, uint32_t defaultVertexCount, int32_t maxAttributes, const VertexBufferSourceGLES& buffers)
{
    for (int word = 0; word < 4; ++word)
        key.layout[word] = vertexinput::LayoutWord(declaration.layout, word);
    key.channelMask = channelMask;
    key.baseVertex = baseVertex;
    key.streamCount = streamCount;
    key.maxAttributes = maxAttributes;
    // Whether defaults were allowed is enough: a set-up that really used a default buffer is not
    // remembered, so the count cannot matter.
    key.defaultsAllowed = defaultVertexCount != 0;
    for (uint32_t i = 0; i < streamCount; ++i)
    {
        key.streamNames[i] = vertexinput::StreamName(buffers, streams[i].buffer);
        key.streamStrides[i] = streams[i].stride;
    }
}
}

// Sets each attribute without consulting the last key, then replaces or invalidates that key.
void SetUpVertexInputAnewGLES(GLFunctionsGLES& wrapper, uint32_t channelMask, const VertexDeclarationGLES& declaration, const VertexStreamSource* streams,
                              int32_t baseVertex, uint32_t streamCount, uint32_t defaultVertexCount, int32_t maxAttributes,
                              const VertexBufferSourceGLES& buffers)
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
        // Indices are dense even when channels are not: a mask of 0x13 reads channels 0, 1 and 4,
        // which get attributes 0, 1 and 2.
        const int32_t channel = __builtin_ctz(read);
        const ChannelInfo& info = declaration.layout.channels[channel];
        // Every channel the program reads owns an attribute index, bound or not.
        const int32_t index = attribute++;
        // A channel absent from the declaration stays unbound but has used up its index, so the
        // attributes after it don't shift.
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
            // A stream number equal to streamCount, one past the real streams, stands for the
            // default buffer, and the call supplies its stride.
            buffer = buffers.getDefault(buffers.owner, GetDefaultVertexBufferKindGLES(channel), defaultVertexCount, &stride);
            remember = false;
        }
        if (buffer == nullptr)
            continue;
        // Channels past the limit are warned about and skipped, while those already bound stay in
        // use.
        if (index >= maxAttributes)
        {
            PrintConsole("OpenGL warning: Trying to bind too many vertex attributes (got %i max is %i).\n", index, maxAttributes);
            remember = false;
            continue;
        }
        // The base vertex is folded into the offset: base 100 with stride 32 and channel offset 12
        // gives 3212. The product is taken in 64 bits so that large bases don't overflow.
        const uint64_t offset = uint64_t(int64_t(baseVertex) * int64_t(stride)) + info.offset;
        wrapper.SetVertexAttribute(uint32_t(index), buffers.nameOf(buffer), info.format, info.dimension, int32_t(stride), offset);
        bound |= 1u << index;
    }
    // Attribute 0 is left out and so is never disabled here. With 16 attributes and 0 and 2 bound,
    // the mask is 0xFFFA. A limit of 32 is handled apart because shifting a 32-bit value by 32 is
    // undefined.
    uint32_t stale = ~bound & ~1u & (maxAttributes >= 32 ? ~0u : (1u << maxAttributes) - 1u);
    // With the mirror on, only attributes it records as enabled can need disabling.
    if (wrapper.state.mirrorEnabled)
        stale &= wrapper.state.enabledAttributeMask;
    for (; stale != 0; stale &= stale - 1)
        wrapper.DisableVertexAttribute(uint32_t(__builtin_ctz(stale)));
    // Clearing the flag matters as much as setting it: an older key would no longer describe the
    // attributes just set.
    last.valid = remember;
    if (remember)
    {
        RememberVertexInput(last, channelMask, declaration, streams, baseVertex, streamCount, defaultVertexCount, maxAttributes, buffers);
        // Taken after the attribute calls above, so the stored serial already covers them.
        last.serial = mirror.attributeSerial;
    }
}

// Supplies the attribute limit from the device caps; the variant it calls takes the limit as a
// parameter.
void SetupVertexInputGLES(GLFunctionsGLES& wrapper, uint32_t channelMask, const VertexDeclarationGLES& declaration,
                          const VertexStreamSource* streams, int32_t baseVertex, uint32_t streamCount,
                          uint32_t defaultVertexCount, const VertexBufferSourceGLES& buffers)
{
    SetupVertexInputWithLimitGLES(wrapper, GetGraphicsCapsForGLES(nullptr).gl.maxVertexAttributes, channelMask, declaration, streams, baseVertex,
                                  streamCount, defaultVertexCount, buffers);
}
