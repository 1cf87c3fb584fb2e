#pragma once
// Client records: what the device client hands out in place of device objects before the real
// device has made them. Commands carry the record's address; the worker (or, when the client calls
// the real device itself, the calling thread) fills and reads the device object inside.
#include <cstdint>
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/Interface/RenderPassSetup.h"
#include "Runtime/GfxDevice/Interface/ParameterValueBuffer.h"

// The byte images of the state descriptions, the keys of the client's state caches.
const uint32_t kBlendStateDescSize = 68;
const uint32_t kDepthStateDescSize = 2;
const uint32_t kStencilStateDescSize = 12;
const uint32_t kRasterStateDescSize = 16;
const uint32_t kLargestStateDescSize = kBlendStateDescSize;

// One client state object of any kind: the description, then the real device's object.
struct ClientStateObject
{
    uint8_t description[kLargestStateDescSize];
    void* real;
};

// A vertex declaration of the client: the layout it stands for and the real device's declaration,
// made by the thread owning the real device when it first needs it.
struct ClientVertexDeclaration
{
    VertexChannelLayout layout;
    VertexDeclaration* real;
};

// The client's render-surface record: the surface description, then the device surface.
struct ClientRenderSurface
{
    RenderSurfaceBase description;
    RenderSurfaceBase* deviceSurface;
    int32_t extraWord;
    int32_t contentsState;
};

// The client's GPU buffer: the device buffer base, then the real buffer.
class ClientGpuBuffer : public GfxBuffer
{
public:
    explicit ClientGpuBuffer(const GfxBufferDesc& desc) : GfxBuffer(desc) {}
    uint32_t bookkeeping[4] = {};
    void* staging = nullptr;          // mapped-write memory of BeginBufferWrite
    uint64_t stagingOffset = 0;
    uint64_t stagingSize = 0;
    GfxBuffer* real = nullptr;
};

// Fixed records of the stream: writer and reader share these layouts.
static_assert(sizeof(RenderSurfaceBase) == 32, "the surface description is 32 bytes");
static_assert(sizeof(ClientRenderSurface) == 48, "a client render surface is 48 bytes");
static_assert(sizeof(RenderSurfaceSetup) == 112, "a render-target setup is 112 bytes");
static_assert(sizeof(ClientGpuBuffer) == 88, "a client GPU buffer is 88 bytes");
static_assert(sizeof(ValuePatch) == 32, "a patch record is 32 bytes");

// Draws name at most this many vertex streams; the client refuses more.
const int kMaxDrawVertexStreams = 4;

struct DrawBuffersHeader
{
    GfxBuffer* indexBuffer;
    int32_t streamCount;
    int32_t rangeCount;
    VertexDeclaration* declaration;
    uint32_t reserved;
};
static_assert(sizeof(DrawBuffersHeader) == 32, "the draw record is 32 bytes");

struct DrawStreamRecord
{
    GfxBuffer* buffer;
    uint32_t stride;
    uint32_t offset;
};
static_assert(sizeof(DrawStreamRecord) == 16, "a stream record is 16 bytes");

struct ShaderStagesRecord
{
    const void* programs[6];
    const void* parameters[6];
};
static_assert(sizeof(ShaderStagesRecord) == 96, "six programs and six parameter sets");

struct PresentRecord
{
    uint8_t signal;
    int32_t syncInterval;
    uint32_t presentCounter;
};
static_assert(sizeof(PresentRecord) == 12, "the present payload is 12 bytes");

struct ConstantBufferRecord
{
    uint32_t id;
    uint64_t size;
    uint8_t hasData;
};
static_assert(sizeof(ConstantBufferRecord) == 24, "the constant-buffer record is 24 bytes");

struct DrawBuffersIndirectHeader
{
    GfxBuffer* indexBuffer;
    int32_t streamCount;
    int32_t reserved;
    VertexDeclaration* declaration;
    GfxBuffer* argsBuffer;
    uint32_t argsOffset;
    int32_t topology;
};
static_assert(sizeof(DrawBuffersIndirectHeader) == 40, "the indirect draw record is 40 bytes");

struct ScreenshotRecord
{
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    uint8_t* destination;
    uint8_t* result;   // the client's one-byte answer
};
static_assert(sizeof(ScreenshotRecord) == 32, "the screenshot record is 32 bytes");
