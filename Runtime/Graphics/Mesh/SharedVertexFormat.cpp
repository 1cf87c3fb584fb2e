/*
 * Turns channel layouts into shared vertex formats, and formats into device declarations. The
 * manager maps the bytes of a layout to one format, which it owns; the format then looks for a
 * declaration in its own sorted cache and builds one on a miss, filling channels the mesh lacks
 * from other texture coordinates or default buffers. Static requests are only recorded when
 * constructed and get their format in InitializeStaticVertexFormats. The installed hooks let the
 * device layer empty the caches and obtain declarations without calling this code directly.
 */
#include "Runtime/Graphics/Mesh/SharedVertexFormat.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include <algorithm>
#include <cstring>
#include <map>
#include "Runtime/GfxDeviceShared/DynamicVBO.h"
#include "Runtime/GfxDevice/Interface/DefaultVertexStreams.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// Texture coordinates may always be requested: a missing one borrows a lower one.
const uint32_t kTexCoordChannels = 0x78;
const int kDefaultBufferKinds = 3;
const int kMaxStaticVertexFormats = 32;

enum DefaultBufferKind
{
    kDefaultWhiteOrZero = 0,
    kDefaultPackedNormalTangent = 1,
    kDefaultFloatNormalTangent = 2,
};

struct DefaultBinding
{
    int kind;
    uint8_t offset;
    uint8_t format;
    uint8_t dimension;
};

bool IsTexCoord(int channel)
{
    return channel >= kShaderChannelTexCoord0 && channel <= kShaderChannelTexCoord3;
}

// Tells where a missing channel finds its constant value. Normal and tangent share a buffer: in
// mode 0 they sit at bytes 0 and 4 in colour format, otherwise the tangent follows the normal's
// three floats at byte 12. Colour reads byte 0 of the remaining buffer, and the other channels
// read byte 4.
DefaultBinding GetDefaultBinding(int channel, uint8_t mode)
{
    switch (channel)
    {
        case kShaderChannelNormal:
            return mode == 0 ? DefaultBinding{kDefaultPackedNormalTangent, 0, kChannelFormatColor, 4} : DefaultBinding{kDefaultFloatNormalTangent, 0, kChannelFormatFloat, 3};
        case kShaderChannelColor:
            return DefaultBinding{kDefaultWhiteOrZero, 0, kChannelFormatColor, 4};
        case kShaderChannelTangent:
            return mode == 0 ? DefaultBinding{kDefaultPackedNormalTangent, 4, kChannelFormatColor, 4} : DefaultBinding{kDefaultFloatNormalTangent, 12, kChannelFormatFloat, 4};
        default:
            return DefaultBinding{kDefaultWhiteOrZero, 4, kChannelFormatColor, 4};
    }
}

uint32_t ChannelsOf(const ChannelInfo* layout)
{
    uint32_t mask = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
        if (layout[c].dimension != 0)
            mask |= 1u << c;
    return mask;
}

// Returns -1 when no channel is present, so that adding 1 gives the number of streams.
int HighestStream(const ChannelInfo* layout)
{
    int highest = -1;
    for (int c = 0; c < kShaderChannelCount; ++c)
        if (layout[c].dimension != 0)
            highest = std::max(highest, int(layout[c].stream));
    return highest;
}

struct LayoutKey
{
    ChannelInfo channels[kShaderChannelCount];
    // The byte order means nothing in itself; the map only needs it to be consistent. Stray bytes
    // in an absent channel would make equal layouts look different.
    bool operator<(const LayoutKey& other) const { return std::memcmp(channels, other.channels, sizeof(channels)) < 0; }
};

// These have constant initial values, so they are ready before the constructors of static objects
// in other source files register here.
StaticVertexFormat* s_StaticFormats[kMaxStaticVertexFormats];
int s_StaticFormatCount = 0;

void ClearCachesOnDeviceDestroy()
{
    GetVertexFormatManager().ClearDeclarationCaches();
}

void* DeclarationOfDefaultFormat(uint32_t formatChannels, uint32_t requestedChannels)
{
    const VertexFormat* format = GetVertexFormatManager().GetDefaultVertexFormat(formatChannels);
    // The manager hands formats out as const, but a lookup may add to the format's cache. The cast
    // is valid because the manager creates the objects as non-const.
    return const_cast<VertexFormat*>(format)->GetVertexDeclaration(requestedChannels, nullptr, 0);
}
}

struct VertexFormatManager::Formats
{
    std::map<LayoutKey, VertexFormat*> byLayout;
};

VertexFormat::VertexFormat(uint32_t id, const ChannelInfo* layout, bool realDevice)
    : m_Id(id), m_AvailableChannels(ChannelsOf(layout)), m_Cache(kMemGeometry), m_RealDevice(realDevice)
{
    std::memcpy(m_Layout, layout, sizeof(m_Layout));
}

int VertexFormat::GetStreamCount() const
{
    return HighestStream(m_Layout) + 1 > 0 ? HighestStream(m_Layout) + 1 : 1;
}

VertexDeclaration* VertexFormat::GetVertexDeclaration(uint32_t requested, const VertexFormat* extra, uint8_t mode)
{
    // Channels that can't be supplied are dropped before the key is made, so requests differing
    // only in those share one cache entry.
    const uint32_t channels = requested & (m_AvailableChannels | GetGraphicsCaps().vertexChannelMask | kTexCoordChannels) & kChannelMaskAll;
    // The channel mask fills the low bits, the mode starts at bit 24 and the extra format's id at
    // bit 32. Mask 0x3, mode 1 and extra id 5 give 0x0000000501000003.
    const uint64_t key = uint64_t(channels) | (uint64_t(mode) << 24) | (extra != nullptr ? uint64_t(extra->GetId()) << 32 : 0);
    auto lowerBound = [this](uint64_t k) {
        return std::lower_bound(m_Cache.begin(), m_Cache.end(), k, [](const CacheEntry& e, uint64_t value) { return e.key < value; });
    };
    {
        ReadWriteSpinLock::AutoReadLock lock(m_CacheLock);
        CacheEntry* found = lowerBound(key);
        if (found != m_Cache.end() && found->key == key)
            return found->declaration;
    }
    // The declaration is made with no lock held, so other threads can go on reading the cache
    // meanwhile.
    VertexDeclaration* declaration = CreateVertexDeclaration(channels, extra, mode);
    ReadWriteSpinLock::AutoWriteLock lock(m_CacheLock);
    // The search must be repeated, because another thread may have changed the array since the
    // read lock was dropped. If that thread added the same key, its entry stays and this call
    // still returns the declaration it made itself.
    CacheEntry* found = lowerBound(key);
    if (found == m_Cache.end() || found->key != key)
        m_Cache.insert(found, CacheEntry{key, declaration});
    return declaration;
}

VertexDeclaration* VertexFormat::CreateVertexDeclaration(uint32_t channels, const VertexFormat* extra, uint8_t mode) const
{
    const uint32_t defaultChannels = GetGraphicsCaps().vertexChannelMask;
    const int meshStreams = std::max(HighestStream(m_Layout) + 1, 1);
    ChannelInfo extraLayout[kShaderChannelCount] = {};
    int nextStream = meshStreams;
    if (extra != nullptr)
    {
        std::memcpy(extraLayout, extra->GetLayout(), sizeof(extraLayout));
        // The extra streams are numbered after the mesh's own. With mesh streams 0 and 1 and an
        // extra format on stream 0, the extra one becomes stream 2 and the first default buffer
        // gets stream 3.
        for (ChannelInfo& channel : extraLayout)
            if (channel.dimension != 0)
                channel.stream = uint8_t(channel.stream + meshStreams);
        const int extraHighest = HighestStream(extra->GetLayout());
        nextStream = extraHighest >= 0 ? meshStreams + 1 + extraHighest : meshStreams;
    }
    VertexChannelLayout result = {};
    // A default buffer gets a stream number when a channel first needs it, so a missing normal and
    // tangent take one stream together. The caller must bind the default streams in this same
    // order.
    int kindStreams[kDefaultBufferKinds] = {-1, -1, -1};
    const ChannelInfo* lastTexCoord = nullptr;
    for (int c = 0; c < kShaderChannelCount && (1u << c) <= channels; ++c)
    {
        const ChannelInfo* entry = &m_Layout[c];
        // Where both formats supply a channel, the extra one wins.
        if (extraLayout[c].dimension != 0)
            entry = &extraLayout[c];
        // This comes before the request test on purpose: a texture coordinate the draw didn't ask
        // for can still stand in for a higher one that is missing.
        if (IsTexCoord(c) && entry->dimension != 0)
            lastTexCoord = entry;
        if ((channels & (1u << c)) == 0)
            continue;
        if (entry->dimension != 0)
            result.channels[c] = *entry;
        else if (IsTexCoord(c) && lastTexCoord != nullptr)
            result.channels[c] = *lastTexCoord;
        else if (defaultChannels & (1u << c))
        {
            // A texture coordinate gets here only when neither it nor a lower one exists. A
            // channel that no branch fills keeps dimension 0 in the result.
            const DefaultBinding binding = GetDefaultBinding(c, mode);
            if (kindStreams[binding.kind] < 0)
                kindStreams[binding.kind] = nextStream++;
            result.channels[c] = ChannelInfo{uint8_t(kindStreams[binding.kind]), binding.offset, binding.format, binding.dimension};
        }
    }
    GfxDevice* device = m_RealDevice ? GetRealGfxDeviceUnchecked() : GetThreadOrMainGfxDevice();
    return device != nullptr ? device->GetVertexDeclaration(result) : nullptr;
}

void VertexFormat::ClearDeclarationCache()
{
    ReadWriteSpinLock::AutoWriteLock lock(m_CacheLock);
    m_Cache.clear();
}

// Ids are incremented before use, so the first is 1 and 0 stays free to mean no extra format in
// the cache key.
VertexFormatManager::VertexFormatManager() : m_Formats(new Formats), m_NextId(0) {}

VertexFormatManager::~VertexFormatManager()
{
    for (auto& entry : m_Formats->byLayout)
        delete entry.second;
    delete m_Formats;
}

const VertexFormat* VertexFormatManager::GetVertexFormat(const ChannelInfo* layout)
{
    LayoutKey key;
    std::memcpy(key.channels, layout, sizeof(key.channels));
    auto found = m_Formats->byLayout.find(key);
    if (found != m_Formats->byLayout.end())
        return found->second;
    // The format lives as long as the manager, so callers may keep the pointer but must not delete
    // it.
    VertexFormat* format = new VertexFormat(++m_NextId, layout, false);
    m_Formats->byLayout.emplace(key, format);
    return format;
}

const VertexFormat* VertexFormatManager::GetDefaultVertexFormat(uint32_t channelMask)
{
    // Zeroing makes the absent channels compare equal, so a repeated mask finds the same format.
    ChannelInfo layout[kShaderChannelCount] = {};
    BuildSingleStreamChannelLayout(channelMask, GetDefaultChannelFormats(), layout);
    return GetVertexFormat(layout);
}

void VertexFormatManager::ClearDeclarationCaches()
{
    // Only the declarations go; the formats and their ids stay, so pointers to them remain valid
    // and the next request builds its declaration anew.
    for (auto& entry : m_Formats->byLayout)
        entry.second->ClearDeclarationCache();
}

size_t VertexFormatManager::GetFormatCount() const
{
    return m_Formats->byLayout.size();
}

VertexFormatManager& GetVertexFormatManager()
{
    static VertexFormatManager s_Manager;
    return s_Manager;
}

bool AddDefaultStreams(GfxDevice& device, MeshBuffers& buffers, uint32_t vertexCount, uint32_t requested, uint32_t present)
{
    return AppendDefaultVertexStreams(device, buffers.streams, buffers.streamCount, kMaxVertexStreams, vertexCount, requested, present);
}

StaticVertexFormat::StaticVertexFormat(uint32_t mask) : channelMask(mask), format(nullptr)
{
    RegisterStaticVertexFormat(*this, mask);
}

void RegisterStaticVertexFormat(StaticVertexFormat& request, uint32_t channelMask)
{
    // The table keeps the address of the request, which must therefore stay alive and in place
    // until the formats are resolved.
    request.channelMask = channelMask;
    request.format = nullptr;
    if (s_StaticFormatCount < kMaxStaticVertexFormats)
        s_StaticFormats[s_StaticFormatCount++] = &request;
}

void InitializeStaticVertexFormats()
{
    // Requests with equal masks receive the same format, and a second run finds the existing ones
    // again.
    for (int i = 0; i < s_StaticFormatCount; ++i)
        s_StaticFormats[i]->format = GetVertexFormatManager().GetDefaultVertexFormat(s_StaticFormats[i]->channelMask);
}

const VertexFormat* GetNormalOnlyVertexFormat()
{
    // Looked up once and kept; clearing the declaration caches does not invalidate it.
    static const VertexFormat* s_NormalOnly = GetVertexFormatManager().GetDefaultVertexFormat(kChannelMaskNormal);
    return s_NormalOnly;
}

void InstallVertexFormatDeviceHooks()
{
    InstallHook(GetGfxDeviceHooks().clearVertexDeclarationCaches, ClearCachesOnDeviceDestroy);
    InstallHook(GetStandardVertexFormatHooks().vertexDeclaration, DeclarationOfDefaultFormat);
}
