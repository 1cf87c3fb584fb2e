#pragma once
// The small records and handles that cross the graphics device interface. Back ends and callers
// share them; anything larger is forward-declared and owned by the area that defines it.
#include <atomic>
#include <cstddef>
#include <cstdint>

// Engine texture ids come from a process-wide counter; 0 means no texture.
typedef int32_t TextureID;
typedef int32_t ComputeBufferID;

struct RectInt
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

enum ClearFlags : uint32_t
{
    kClearColor = 1,
    kClearDepth = 2,
    kClearStencil = 4,
    kClearAll = 7,
};

enum GfxPrimitiveType : int32_t
{
    kPrimitiveTriangles = 0,
    kPrimitiveTriangleStrip = 1,
    kPrimitiveQuads = 2,
    kPrimitiveLines = 3,
    kPrimitiveLineStrip = 4,
    kPrimitivePoints = 5,
};

enum RenderSurfaceFlags : uint32_t
{
    kSurfaceCreateNeverUsed = 0x40,      // the device object could not be made; the record stays as a placeholder
    kSurfaceCreateVREyeTexture = 0x400,
    kSurfaceCreateMemoryless = 0x2000,
};

// The base of a device's render-surface record; a back end's record is larger
// (GetRenderSurfaceSize) and starts with this one.
struct RenderSurfaceBase
{
    TextureID textureID;
    int32_t width;
    int32_t height;
    int32_t depth;
    int32_t samples;
    uint32_t flags;
    int32_t dim;
    uint8_t loadAction;
    uint8_t storeAction;
    bool colorSurface;
    bool backBuffer;
};

typedef RenderSurfaceBase* RenderSurfaceHandle;

const int kMaxColorRenderTargets = 8;

struct RenderSurfaceSetup
{
    RenderSurfaceBase* color[kMaxColorRenderTargets] = {};
    RenderSurfaceBase* depth = nullptr;
    int32_t colorCount = 0;
    int32_t mipLevel = 0;
    int32_t cubemapFace = -1;
    int32_t depthSlice = 0;
    uint32_t flags = 0;   // kRenderTargetReadOnlyDepth
    uint8_t colorLoadAction[kMaxColorRenderTargets] = {};
    uint8_t colorStoreAction[kMaxColorRenderTargets] = {};
    uint8_t depthLoadAction = 0;
    uint8_t depthStoreAction = 0;
};
const uint32_t kRenderTargetReadOnlyDepth = 64;

enum RenderTargetAction : int32_t
{
    kRenderTargetLoad = 0,
    kRenderTargetClear = 1,
    kRenderTargetDontCare = 2,
    kRenderTargetDiscard = 3,
};

// A GPU buffer's description. kind 0 vertex, 1 index; other kinds belong to compute.
struct GfxBufferDesc
{
    uint64_t size = 0;  // bytes; 64-bit so that no buffer size wraps on its way to a device
    int32_t kind = 0;
    int32_t usage = 0;   // 0 static, 1 dynamic, 2 stream
    int32_t stride = 0;
    ComputeBufferID bufferId = 0;  // compute buffers: the id their compute operations name them by
};

// The base of every device's GPU buffer; devices link theirs into the device's buffer list.
class GfxBuffer
{
public:
    explicit GfxBuffer(const GfxBufferDesc& desc) : m_Desc(desc) {}
    virtual ~GfxBuffer() = default;
    const GfxBufferDesc& GetDesc() const { return m_Desc; }

    GfxBuffer* listPrev = nullptr;
    GfxBuffer* listNext = nullptr;

private:
    GfxBufferDesc m_Desc;
};

// One vertex channel of a layout: its stream, byte offset, format and dimension.
struct ChannelInfo
{
    uint8_t stream = 0;
    uint8_t offset = 0;
    uint8_t format = 0;
    uint8_t dimension = 0;
};
const int kShaderChannelCount = 8;
struct VertexChannelLayout
{
    ChannelInfo channels[kShaderChannelCount];
};
static_assert(sizeof(VertexChannelLayout) == 32, "a channel layout is compared as 32 bytes");

// A draw range: eight 32-bit words. An instance count of 0 draws one instance.
struct DrawBuffersRange
{
    uint32_t topology = 0;
    uint32_t firstIndexByte = 0;
    uint32_t indexCount = 0;
    int32_t baseVertex = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t instanceCount = 0;
    uint32_t baseInstance = 0;
};
static_assert(sizeof(DrawBuffersRange) == 32, "eight words");

struct VertexStreamSource
{
    GfxBuffer* buffer = nullptr;
    uint32_t stride = 0;
};

// Device state objects: a device hands out one per distinct description and compares them by
// address.
struct DeviceBlendState { uint32_t id = 0; };
struct DeviceDepthState { uint32_t id = 0; };
struct DeviceStencilState { uint32_t id = 0; };
struct DeviceRasterState { uint32_t id = 0; };

// A reference-counted object handed to the device for release (async command data); the last
// reference deletes it. Shared mesh and texture data are CountedRenderResource records instead.
class GfxRefCountedObject
{
public:
    virtual ~GfxRefCountedObject() = default;
    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // True when this call dropped the last reference (the object is then deleted).
    bool Release()
    {
        if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
            return false;
        delete this;
        return true;
    }

private:
    std::atomic<int32_t> m_RefCount{1};
};

struct ComputeProgramHandle
{
    void* object = nullptr;
};

// Callbacks of native rendering plug-ins.
typedef void (*RenderPluginEventFunc)(int eventId);
typedef void (*RenderPluginEventAndDataFunc)(int eventId, void* data);
typedef void (*TextureUpdateCallback)(int eventId, void* data);

// What a texture-update callback receives as data: called with kPluginTextureUpdateStart, it may
// set data to width x height pixels of the texture's format for level 0; it is called again with
// kPluginTextureUpdateEnd once they are uploaded (it may then free them).
struct PluginTextureUpdate
{
    void* data;
    uint32_t textureId;
    uint32_t format;
    uint32_t width;
    uint32_t height;
    uint32_t bytesPerPixel;
    uint32_t userData;
};
static_assert(sizeof(PluginTextureUpdate) == 32, "the texture-update record plug-ins read is 32 bytes");
const int kPluginTextureUpdateStart = 7;
const int kPluginTextureUpdateEnd = 8;

// Records defined by the areas that use them.
struct GfxBlendStateDesc;
struct GfxDepthStateDesc;
struct GfxStencilStateDesc;
struct GfxRasterStateDesc;
struct GfxTextureBinding;
struct GfxSamplerBinding;
struct GfxTextureParams;
struct TextureUploadDesc;
struct TextureSubUploadDesc;
struct TextureCopyRegion;
struct SparseTextureTile;
struct CreateGpuProgramOutput;
struct GpuProgramShaderPass;
struct GpuSkinningInfo;
struct Matrix4x4f;
struct SkinPoseData;
struct ComputeProgramCode;
struct ComputeConstantBufferSet;
struct ComputeResourceBindings;
struct ComputeKernelResources;
struct ComputeUniformDesc;
struct VertexDeclaration;
struct DisplayList;
struct CountedRenderResource;
struct DynamicVBOChunk;
struct GeometryJobInstruction;
struct DynamicVBOGeometryJobEntry;
struct GfxContextData;
struct DeviceStereoFrameState;
class ShaderPropertySheet;
class ShaderSubProgram;
class GpuProgram;
class ImageReference;
class DynamicVBO;
struct Matrix4x4f;
