#pragma once
// Vulkan samplers are immutable and a device may make only a limited number, so the device makes
// one per distinct sampling state and shares it. A state packs into a 64-bit key; the cache maps
// keys to samplers behind a reader-writer lock, since every thread that binds textures looks
// samplers up: a hit is one read lock and one probe sequence, a miss takes the write lock and
// creates. Samplers live until the cache is destroyed.
#include <atomic>
#include <cstdint>
#include "Runtime/GfxDevice/vulkan/VKDeferredRelease.h"
#include "Runtime/GfxDevice/vulkan/VKHeaders.h"
#include "Runtime/Threads/ReadWriteLock.h"

// Bits 0-7 anisotropy, 8-9 filter (0 point, 1 bilinear, 2 trilinear), 10-11 comparison (0 turns
// depth comparison on), 12-13, 14-15 and 16-17 wrap U, V and W (0 repeat, 1 clamp, 2 mirror,
// 3 mirror once), 32-63 the mip bias's float bits. Bits 18-31 are always 0, so no key equals the
// cache's reserved keys.
typedef uint64_t SamplerKey;

// A texture's sampling settings as the key is packed from them.
struct SamplerDesc
{
    int32_t filter = 1;
    int32_t wrapU = 0;
    int32_t wrapV = 0;
    int32_t wrapW = 0;
    int32_t anisotropy = 1;
    float mipBias = 0.0f;
    int32_t compareMode = 2;
};

// Each field masked to its width.
SamplerKey PackSamplerKey(const SamplerDesc& desc);
// The whole create info from a key; anisotropy clamped to the capabilities' maximum.
void BuildSamplerCreateInfo(VkSamplerCreateInfo* out, const SamplerKey* key);

// Address mode by wrap code. Entry 3 becomes mirrored repeat once the device is known to lack
// mirror-clamp-to-edge; written once while the device is created.
extern VkSamplerAddressMode kSamplerAddressModes[4];
void ApplyMirrorOnceFallback(bool mirrorClampToEdgeEnabled);

class VKSampler : public VKDeferredRelease
{
public:
    VKSampler(VKReleaseQueue* queue, SamplerKey key, VkDevice device);
    ~VKSampler() override;

    SamplerKey GetKey() const { return m_Key; }
    VkSampler GetHandle() const { return m_Sampler; }
    // Creates the handle from the key; false (handle null) when Vulkan refused.
    bool Create();

private:
    SamplerKey m_Key;
    VkSampler m_Sampler = VK_NULL_HANDLE;
    VkDevice m_Device;
};

class SamplerCache
{
public:
    explicit SamplerCache(VKReleaseQueue* queue);
    // Hands every sampler to deferred release.
    ~SamplerCache();
    SamplerCache(const SamplerCache&) = delete;
    SamplerCache& operator=(const SamplerCache&) = delete;

    // The one sampler of the key; null only when Vulkan refused to create it, which is logged and
    // not cached, so a later call tries again.
    VKSampler* GetOrCreate(SamplerKey key, VkDevice device);

    // For tests.
    uint32_t GetBucketCount() const { return m_BucketCount; }
    uint32_t GetCount() const { return m_Count; }

private:
    struct Bucket
    {
        SamplerKey key;
        VKSampler* sampler;
    };
    static const SamplerKey kEmptyKey = 0xFEFEFEFEFEFEFEFEull;
    // The bucket holding the key, or the empty bucket where it would go.
    Bucket* Find(SamplerKey key) const;
    void Grow();

    VKReleaseQueue* m_Queue;
    Bucket* m_Buckets;
    uint32_t m_BucketCount = 32;
    uint32_t m_Count = 0;
    ReadWriteLock m_Lock;
};
