/*
 * Turns sampling settings into Vulkan samplers and shares one per distinct state. PackSamplerKey
 * reduces the settings to a key, SamplerCache looks the key up in an open-addressed table, and on
 * a miss VKSampler::Create expands the key back into a create info. The key is the only input to
 * that step besides the address mode table and the device capabilities, so both should be settled
 * before the first sampler is made.
 */
#include "Runtime/GfxDevice/vulkan/VKSampler.h"
#include <cstring>
#include <xxhash.h>
#include "Runtime/GfxDevice/vulkan/VKErrors.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GraphicsCaps.h"

VkSamplerAddressMode kSamplerAddressModes[4] = {
    VK_SAMPLER_ADDRESS_MODE_REPEAT,
    VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE,
    VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT,
    VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE,
};

void ApplyMirrorOnceFallback(bool mirrorClampToEdgeEnabled)
{
    // Has to run before samplers are created: the table is read only at creation, and cached
    // samplers keep the mode they were made with.
    if (!mirrorClampToEdgeEnabled)
        kSamplerAddressModes[3] = kSamplerAddressModes[2];
}

// The default SamplerDesc packs to 0x901: anisotropy 1, filter 1 at bit 8 and comparison 2 at bit
// 10. Masking wraps rather than clamps, so an anisotropy of 256 becomes 0.
SamplerKey PackSamplerKey(const SamplerDesc& desc)
{
    uint32_t bias;
    // The bias is kept bit for bit, so 0.0 and -0.0 give different keys.
    std::memcpy(&bias, &desc.mipBias, sizeof(bias));
    return SamplerKey(uint32_t(desc.anisotropy) & 0xFF)
        | SamplerKey(uint32_t(desc.filter) & 3) << 8
        | SamplerKey(uint32_t(desc.compareMode) & 3) << 10
        | SamplerKey(uint32_t(desc.wrapU) & 3) << 12
        | SamplerKey(uint32_t(desc.wrapV) & 3) << 14
        | SamplerKey(uint32_t(desc.wrapW) & 3) << 16
        | SamplerKey(bias) << 32;
}

void BuildSamplerCreateInfo(VkSamplerCreateInfo* out, const SamplerKey* keyPointer)
{
    const SamplerKey key = *keyPointer;
    const uint32_t filter = (key >> 8) & 3;
    std::memset(out, 0, sizeof(*out));
    out->sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    // Bilinear and trilinear both filter linearly within a mip; only trilinear also blends between
    // mips. The unused code 3 ends up as point.
    out->magFilter = out->minFilter = filter == 1 || filter == 2 ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
    out->mipmapMode = filter == 2 ? VK_SAMPLER_MIPMAP_MODE_LINEAR : VK_SAMPLER_MIPMAP_MODE_NEAREST;
    out->addressModeU = kSamplerAddressModes[(key >> 12) & 3];
    out->addressModeV = kSamplerAddressModes[(key >> 14) & 3];
    out->addressModeW = kSamplerAddressModes[(key >> 16) & 3];
    const uint32_t bias = uint32_t(key >> 32);
    std::memcpy(&out->mipLodBias, &bias, sizeof(bias));
    if (((key >> 10) & 3) == 0)
    {
        // The depth buffer is reversed, so "nearer passes" is GREATER.
        out->compareEnable = VK_TRUE;
        out->compareOp = VK_COMPARE_OP_GREATER;
    }
    else
    {
        out->compareEnable = VK_FALSE;
        out->compareOp = VK_COMPARE_OP_NEVER;
    }
    out->minLod = 0.0f;
    // The largest float, so the sampler itself never limits the mip chain.
    out->maxLod = 3.4028235e38f;
    out->borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
    out->unnormalizedCoordinates = VK_FALSE;

    int32_t level = int32_t(key & 0xFF);
    if (level == 0)
    {
        out->maxAnisotropy = 1.0f;
        out->anisotropyEnable = VK_FALSE;
        return;
    }
    const GraphicsCaps* caps = GetGraphicsCapsIfCreated();
    // A level of 16 on a device with a maximum of 8 becomes 8. Without capabilities the level is
    // left as it is.
    if (caps != nullptr && level > caps->maxAnisotropy)
        level = caps->maxAnisotropy;
    // Catches a maximum of 0, since Vulkan wants at least 1. Level 1 then leaves anisotropy
    // disabled.
    if (level < 1)
        level = 1;
    out->maxAnisotropy = float(level);
    out->anisotropyEnable = level > 1 ? VK_TRUE : VK_FALSE;
}

VKSampler::VKSampler(VKReleaseQueue* queue, SamplerKey key, VkDevice device)
    : VKDeferredRelease(queue), m_Key(key), m_Device(device)
{
}

VKSampler::~VKSampler()
{
    if (m_Sampler != VK_NULL_HANDLE)
        vkDestroySampler(m_Device, m_Sampler, nullptr);
}

bool VKSampler::Create()
{
    VkSamplerCreateInfo info;
    BuildSamplerCreateInfo(&info, &m_Key);
    VkSampler sampler = VK_NULL_HANDLE;
    if (VK_REPORT_FAILURE(vkCreateSampler(m_Device, &info, nullptr, &sampler)) != VK_SUCCESS)
        return false;
    m_Sampler = sampler;
    return sampler != VK_NULL_HANDLE;
}

namespace
{
const uint32_t kHashSeed = 0x8F37154B;

uint32_t HashKey(SamplerKey key)
{
    return XXH32(&key, sizeof(key), kHashSeed);
}
}

SamplerCache::SamplerCache(VKReleaseQueue* queue) : m_Queue(queue)
{
    m_Buckets = static_cast<Bucket*>(TOVAN_MALLOC(kMemGfxDevice, sizeof(Bucket) * m_BucketCount));
    // The memory comes uninitialised, and Find relies on kEmptyKey to stop.
    for (uint32_t i = 0; i < m_BucketCount; ++i)
        m_Buckets[i] = {kEmptyKey, nullptr};
}

SamplerCache::~SamplerCache()
{
    m_Lock.WriteLock();
    for (uint32_t i = 0; i < m_BucketCount; ++i)
    {
        if (m_Buckets[i].key != kEmptyKey)
            ReleaseWhenUnused(m_Buckets[i].sampler);
    }
    TOVAN_FREE(kMemGfxDevice, m_Buckets);
    m_Buckets = nullptr;
    m_Count = 0;
    m_Lock.WriteUnlock();
}

// The caller holds the lock, read or write. The loop ends only at the key or an empty bucket, so
// the table must never be full; GetOrCreate keeps it at most half full. From bucket 5 the probes
// go to 5, 6, 8 and 11.
SamplerCache::Bucket* SamplerCache::Find(SamplerKey key) const
{
    const uint32_t mask = m_BucketCount - 1;
    uint32_t index = HashKey(key) & mask;
    // Triangular probing visits every bucket of a power-of-two table; samplers are never erased,
    // so an empty bucket ends the search.
    for (uint32_t step = 1;; ++step)
    {
        Bucket& bucket = m_Buckets[index];
        if (bucket.key == key || bucket.key == kEmptyKey)
            return &bucket;
        index = (index + step) & mask;
    }
}

void SamplerCache::Grow()
{
    Bucket* old = m_Buckets;
    const uint32_t oldCount = m_BucketCount;
    // Count and array are replaced before the entries move, because Find works on the members.
    // Needs the write lock.
    m_BucketCount *= 2;
    m_Buckets = static_cast<Bucket*>(TOVAN_MALLOC(kMemGfxDevice, sizeof(Bucket) * m_BucketCount));
    for (uint32_t i = 0; i < m_BucketCount; ++i)
        m_Buckets[i] = {kEmptyKey, nullptr};
    for (uint32_t i = 0; i < oldCount; ++i)
    {
        // The old keys are distinct, so Find returns an empty bucket for each.
        if (old[i].key != kEmptyKey)
            *Find(old[i].key) = old[i];
    }
    TOVAN_FREE(kMemGfxDevice, old);
}

VKSampler* SamplerCache::GetOrCreate(SamplerKey key, VkDevice device)
{
    m_Lock.ReadLock();
    if (m_Count != 0)
    {
        const Bucket* bucket = Find(key);
        if (bucket->key == key)
        {
            // Copied out before unlocking, as another thread's Grow could then free the bucket
            // array.
            VKSampler* sampler = bucket->sampler;
            m_Lock.ReadUnlock();
            return sampler;
        }
    }
    m_Lock.ReadUnlock();

    // The write lock is held across the second look-up and the creation, so a key is created once.
    ReadWriteLock::AutoWriteLock lock(m_Lock);
    Bucket* bucket = Find(key);
    if (bucket->key == key)
        return bucket->sampler;
    VKSampler* sampler = TOVAN_NEW(VKSampler, kMemGfxDevice)(m_Queue, key, device);
    if (!sampler->Create())
    {
        // Reported once by the failed call; nothing is stored, so callers fall back to their
        // default and a later bind tries again.
        DestroyDeferredReleaseNow(sampler);
        return nullptr;
    }
    // Keeps the table at most half full: with 32 buckets the 16th sampler still fits, and the 17th
    // grows it to 64.
    if (2 * (m_Count + 1) > m_BucketCount)
    {
        Grow();
        // Grow freed the array the old pointer led into, so the bucket is looked up again.
        bucket = Find(key);
    }
    *bucket = {key, sampler};
    ++m_Count;
    return sampler;
}
