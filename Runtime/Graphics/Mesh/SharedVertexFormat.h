#pragma once
// Vertex layouts shared between meshes, and the device declarations made from them. Meshes with
// byte-identical layouts get the same VertexFormat from the manager; each format caches one device
// declaration per (requested channels, extra stream format, mode). Channels a draw asks for and
// the mesh lacks are bound to the device's default-value buffers, or for texture coordinates to a
// lower texture coordinate the mesh has.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/Graphics/Mesh/VertexFormats.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"

class GfxDevice;
struct VertexDeclaration;

// The stream list of one draw: at most four vertex streams, the index buffer and the declaration.
struct MeshBuffers
{
    GfxBuffer* indexBuffer = nullptr;
    int32_t streamCount = 0;
    VertexStreamSource streams[kMaxVertexStreams];
    VertexDeclaration* declaration = nullptr;
};

class VertexFormat
{
public:
    VertexFormat(uint32_t id, const ChannelInfo* layout, bool realDevice);
    VertexFormat(const VertexFormat&) = delete;
    VertexFormat& operator=(const VertexFormat&) = delete;

    uint32_t GetId() const { return m_Id; }
    uint32_t GetAvailableChannels() const { return m_AvailableChannels; }
    const ChannelInfo* GetLayout() const { return m_Layout; }
    // 1 + the highest stream an available channel uses (1 when none).
    int GetStreamCount() const;
    // Cached per key; safe on any thread.
    VertexDeclaration* GetVertexDeclaration(uint32_t requestedChannels, const VertexFormat* extra, uint8_t mode);
    // Uncached: builds the channel entries and asks the device.
    VertexDeclaration* CreateVertexDeclaration(uint32_t channels, const VertexFormat* extra, uint8_t mode) const;
    // Empties the cache (the declarations belong to the device).
    void ClearDeclarationCache();
    size_t GetCachedDeclarationCount() const { return m_Cache.size(); }

private:
    struct CacheEntry
    {
        uint64_t key;
        VertexDeclaration* declaration;
    };

    uint32_t m_Id;
    uint32_t m_AvailableChannels;
    ChannelInfo m_Layout[kShaderChannelCount];
    dynamic_array<CacheEntry> m_Cache;
    ReadWriteSpinLock m_CacheLock;
    bool m_RealDevice;
};

class VertexFormatManager
{
public:
    VertexFormatManager();
    ~VertexFormatManager();
    VertexFormatManager(const VertexFormatManager&) = delete;
    VertexFormatManager& operator=(const VertexFormatManager&) = delete;

    // The format of exactly this layout (absent channels must be zeroed), made on first request.
    const VertexFormat* GetVertexFormat(const ChannelInfo* layout);
    // One interleaved stream with each channel's default format.
    const VertexFormat* GetDefaultVertexFormat(uint32_t channelMask);
    // Every format forgets its declarations: the device that made them is going away.
    void ClearDeclarationCaches();
    size_t GetFormatCount() const;

private:
    struct Formats;
    Formats* m_Formats;
    uint32_t m_NextId;
};

VertexFormatManager& GetVertexFormatManager();

// Appends the default-value buffers that a mode-0 declaration binds for the requested channels
// the draw lacks, in the stream order the declaration gives them. False (nothing appended past the
// room) when the list would need more than four streams.
[[nodiscard]] bool AddDefaultStreams(GfxDevice& device, MeshBuffers& buffers, uint32_t vertexCount, uint32_t requestedChannels, uint32_t presentChannels);

// A fixed vertex layout that drawing code declares as a static object: the format is resolved
// once the graphics start.
struct StaticVertexFormat
{
    explicit StaticVertexFormat(uint32_t channelMask);
    uint32_t channelMask;
    const VertexFormat* format;
};
void RegisterStaticVertexFormat(StaticVertexFormat& request, uint32_t channelMask);
void InitializeStaticVertexFormats();
// The normal-only format the extra-normals stream of a draw uses.
const VertexFormat* GetNormalOnlyVertexFormat();
// Installs the device-destroy hook that empties the declaration caches, and the declarations of
// the default one-stream formats that layers below draw their chunks with.
void InstallVertexFormatDeviceHooks();
