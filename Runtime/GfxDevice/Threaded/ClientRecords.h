#pragma once
// Client records: what the device client hands out in place of device objects before the real
// device has made them. Commands carry the record's address; the worker (or, when the client calls
// the real device itself, the calling thread) fills and reads the device object inside.
#include <cstdint>
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/Interface/GfxRenderStateDesc.h"
#include "Runtime/GfxDevice/Interface/RenderPassSetup.h"
#include "Runtime/GfxDevice/Interface/ParameterValueBuffer.h"
#include "Runtime/GfxDevice/Interface/TextureUploadTypes.h"
#include "Runtime/GfxDeviceShared/DynamicVBO.h"
#include "Runtime/GfxDevice/Interface/GeometryJobs.h"
#include "Runtime/GfxDevice/Interface/GpuSkinningInfo.h"

// The byte images of the state descriptions, the keys of the client's state caches.
const uint32_t kBlendStateDescSize = sizeof(GfxBlendStateDesc);
const uint32_t kDepthStateDescSize = sizeof(GfxDepthStateDesc);
const uint32_t kStencilStateDescSize = sizeof(GfxStencilStateDesc);
const uint32_t kRasterStateDescSize = sizeof(GfxRasterStateDesc);
static_assert(kBlendStateDescSize == 68 && kDepthStateDescSize == 2 && kStencilStateDescSize == 12 && kRasterStateDescSize == 16,
    "the client's state caches key on the descriptions' stored sizes");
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

// The device surface inside a client record; null for no record.
inline RenderSurfaceBase* DeviceSurfaceOf(const RenderSurfaceBase* record)
{
    return record != nullptr ? reinterpret_cast<const ClientRenderSurface*>(record)->deviceSurface : nullptr;
}
inline ClientRenderSurface* ClientSurfaceOf(RenderSurfaceBase* record) { return reinterpret_cast<ClientRenderSurface*>(record); }

// What happened to a surface's contents while frame statistics run.
enum SurfaceContentsState : int32_t
{
    kSurfaceContentsUntracked = 0,
    kSurfaceContentsCleared = 1,
    kSurfaceContentsDrawn = 2,
    kSurfaceContentsLeftBound = 3,
};

// Set in the creation flags of a surface whose device object could not be created.
const uint32_t kSurfaceCreateFailedPlaceholder = 0x40;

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

inline GfxBuffer* RealBufferOf(GfxBuffer* buffer)
{
    return buffer != nullptr ? static_cast<ClientGpuBuffer*>(buffer)->real : nullptr;
}

// The client's GPU-skinning object: the bone count of the last pose handed over (so the caller's
// question is answered without the worker), then the real device's object, null until the worker
// has made it or when the real device skins without one.
class ClientGpuSkinningInfo final : public GpuSkinningInfo
{
public:
    uint32_t GetBoneCount() const override { return boneCount; }
    uint32_t boneCount = 0;
    GpuSkinningInfo* real = nullptr;
};
static_assert(sizeof(ClientGpuSkinningInfo) == 24, "a client GPU-skinning info is 24 bytes");

inline GpuSkinningInfo* RealSkinningInfoOf(GpuSkinningInfo* info)
{
    return info != nullptr ? static_cast<ClientGpuSkinningInfo*>(info)->real : nullptr;
}

// UpdateSkinSourceData: the source stream, the skin buffer, the skinning object and the
// destination as client records, which the worker replaces by their device objects.
struct SkinSourceDataRecord
{
    GfxBuffer* source;
    uint32_t sourceStride;
    GfxBuffer* skinBuffer;
    GpuSkinningInfo* info;
    GfxBuffer* destination;
    uint32_t vertexCount;
    int32_t bonesPerVertex;
    uint32_t channelMask;
    uint8_t executeNow;
};
static_assert(sizeof(SkinSourceDataRecord) == 56, "the skinning source-data payload is 56 bytes");

// Fixed records of the stream: writer and reader share these layouts.
static_assert(sizeof(RenderSurfaceBase) == 32, "the surface description is 32 bytes");
static_assert(sizeof(ClientRenderSurface) == 48, "a client render surface is 48 bytes");
static_assert(sizeof(RenderSurfaceSetup) == 112, "a render-target setup is 112 bytes");
static_assert(sizeof(ClientGpuBuffer) == 96, "a client GPU buffer is 96 bytes");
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

// Clear: flags, colour, depth, stencil; no 8-byte alignment.
struct ClearRecord
{
    uint32_t flags;
    float color[4];
    float depth;
    uint32_t stencil;
};
static_assert(sizeof(ClearRecord) == 28, "the clear payload is 28 bytes");

// Followed in the stream by the surface's description (a RenderSurfaceBase) as the client had it
// when it recorded the command.
struct SurfaceCreateRecord
{
    ClientRenderSurface* surface;
    int32_t format;   // format, depth format or the old texture id of an alias
};
static_assert(sizeof(SurfaceCreateRecord) == 16, "a surface creation record is 16 bytes");

struct AllocSurfaceRecord
{
    ClientRenderSurface* surface;
    uint8_t color;
};
static_assert(sizeof(AllocSurfaceRecord) == 16, "a surface allocation record is 16 bytes");

struct ContextActivatedRecord
{
    uint64_t context;
    ClientRenderSurface* backBufferColor;
    ClientRenderSurface* backBufferDepth;
};
static_assert(sizeof(ContextActivatedRecord) == 24, "the context activation payload is 24 bytes");

struct GpuBufferCreateRecord
{
    ClientGpuBuffer* buffer;
    uint8_t hasData;
    uint32_t flags;
};
static_assert(sizeof(GpuBufferCreateRecord) == 16, "the buffer creation payload is 16 bytes");

struct GpuBufferUpdateRecord
{
    ClientGpuBuffer* buffer;
    uint32_t flags;
    uint32_t hasData;
};
static_assert(sizeof(GpuBufferUpdateRecord) == 16, "the buffer update payload is 16 bytes");

struct BufferWriteRecord
{
    ClientGpuBuffer* buffer;
    uint64_t offset;
    uint64_t size;
};
static_assert(sizeof(BufferWriteRecord) == 24, "the buffer write payload is 24 bytes");

// Texture uploads: the texture and the upload description as the caller gave it; the worker
// takes the data from the bulk block that follows, never from the description's pointer.
struct TextureUploadRecord
{
    uint32_t texture;
    uint32_t reserved;
    TextureUploadDesc upload;
};
static_assert(sizeof(TextureUploadRecord) == 72, "the texture upload payload is 72 bytes");

struct TextureSubUploadRecord
{
    uint32_t texture;
    uint32_t reserved;
    TextureSubUploadDesc upload;
};
static_assert(sizeof(TextureSubUploadRecord) == 56, "the texture sub-upload payload is 56 bytes");

struct SparseTileRecord
{
    uint32_t texture;
    uint32_t hasData;
    SparseTextureTile tile;
};
static_assert(sizeof(SparseTileRecord) == 40, "the sparse tile payload is 40 bytes");

struct DynamicChunkReleaseRecord
{
    uint32_t stride;
    uint32_t verticesWritten;
    uint32_t indicesWritten;
    int32_t renderMode;
};
static_assert(sizeof(DynamicChunkReleaseRecord) == 16, "the chunk release payload is 16 bytes");

struct DynamicChunkDrawRecord
{
    uint32_t channelMask;
    uint32_t channelLayout;
    void* declaration;
    uint32_t vertexCount;
    uint32_t indexCount;
    uint32_t stride;
    int32_t renderMode;
    // Draw ranges of 20 bytes that follow the record; 0 draws the whole chunk.
    uint32_t rangeCount;
};
static_assert(sizeof(DynamicChunkDrawRecord) == 40, "the chunk draw payload is 40 bytes");

// A draw of a chunk that the real device's own buffer handed out (geometry jobs write straight
// into it), followed by its draw ranges of 20 bytes; 0 ranges draw the whole chunk.
struct DeviceChunkDrawRecord
{
    DynamicVBOChunk chunk;
    uint32_t channelMask;
    uint32_t channelLayout;
    void* declaration;
    uint32_t rangeCount;
};

// Where the worker answers a geometry-job schedule: the jobs' fence and, for a dynamic-buffer
// batch, the chunk of the real device's buffer the jobs write into. The client waits for it.
struct GeometryJobScheduleResult
{
    JobFence fence;
    DynamicVBOChunk chunk;
};

// ScheduleGeometryJobs: the caller's descriptors (they name client GPU buffers, which the worker
// maps to their device buffers), kept by the caller until the jobs are done as on a direct device.
struct GeometryJobsRecord
{
    GeometryJobFunc function;
    GeometryJobInstruction* descriptors;
    uint32_t count;
    uint32_t reserved;
    GeometryJobScheduleResult* result;
};
static_assert(sizeof(GeometryJobsRecord) == 32, "the geometry-job payload is 32 bytes");

// ScheduleDynamicVBOGeometryJobs: the job function, the caller's entries (the device writes each
// entry's destination pointers into them), their count and the chunk's topology.
struct DynamicVBOGeometryJobsRecord
{
    DynamicVBOGeometryJobFunc function;
    DynamicVBOGeometryJobEntry* entries;
    uint32_t count;
    int32_t topology;
    GeometryJobScheduleResult* result;
};
static_assert(sizeof(DynamicVBOGeometryJobsRecord) == 32, "the dynamic-buffer geometry-job payload is 32 bytes");
