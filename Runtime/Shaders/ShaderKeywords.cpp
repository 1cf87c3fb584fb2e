#include "Runtime/Shaders/ShaderKeywords.h"
#include <algorithm>
#include <atomic>
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/ShaderKeywordSet.h"
#include "Runtime/Shaders/ShaderRegistryGrowth.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"

namespace
{
const char* const kBuiltinKeywords[kBuiltinShaderKeywordCount] = {
    "SPOT", "DIRECTIONAL", "DIRECTIONAL_COOKIE", "POINT", "POINT_COOKIE", "SHADOWS_DEPTH",
    "SHADOWS_SCREEN", "SHADOWS_CUBE", "SHADOWS_SOFT", "SHADOWS_SPLIT_SPHERES", "SHADOWS_SINGLE_CASCADE",
    "LIGHTMAP_ON", "DIRLIGHTMAP_COMBINED", "DYNAMICLIGHTMAP_ON", "LIGHTMAP_SHADOW_MIXING", "SHADOWS_SHADOWMASK",
    "FOG_LINEAR", "FOG_EXP", "FOG_EXP2", "_EMISSION", "VERTEXLIGHT_ON", "SOFTPARTICLES_ON", "TOVAN_HDR_ON",
    "LOD_FADE_PERCENTAGE", "LOD_FADE_CROSSFADE", "INSTANCING_ON", "PROCEDURAL_INSTANCING_ON",
    "TOVAN_SINGLE_PASS_STEREO", "ETC1_EXTERNAL_ALPHA", "STEREO_INSTANCING_ON", "STEREO_MULTIVIEW_ON",
    "EDITOR_VISUALIZATION",
};

// Open addressing over twice as many slots as there can be names, so a probe ends at an empty
// slot within a few steps. Each slot holds the name's index and hash; the texts live in the
// by-index table, so an index answers its name without a search.
// Names are only ever added, and a slot only ever goes from empty to filled: lookups therefore
// read without the lock. A writer fills the name's text and length, then the count, then the
// slot's hash and last its index, with release order; a reader that sees the index sees the rest,
// the count included, so the index answers its name at once. A lookup that misses a name being added retries under the lock before adding it.
const uint32_t kKeywordSlotCount = 2 * kMaxShaderKeywords;
const int16_t kEmptySlot = -1;

struct KeywordSlot
{
    std::atomic<uint32_t> hash{0};
    std::atomic<int16_t> index{kEmptySlot};
};

struct ShaderKeywordRegistry
{
    KeywordSlot slots[kKeywordSlotCount];
    const char* names[kMaxShaderKeywords] = {};
    uint32_t lengths[kMaxShaderKeywords] = {};
    std::atomic<int32_t> count{0};
    // Serialises writers only.
    ReadWriteSpinLock lock;
};

ShaderKeywordRegistry* s_Registry;

uint32_t HashKeyword(const char* name, size_t length)
{
    // Eight bytes per step: names are short, and this runs for every keyword of every variant read.
    uint64_t hash = 0x9E3779B97F4A7C15ull ^ length;
    size_t at = 0;
    for (; at + 8 <= length; at += 8)
    {
        uint64_t word;
        memcpy(&word, name + at, 8);
        hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
        hash ^= hash >> 32;
    }
    if (at < length)
    {
        // The last eight bytes (overlapping the step before) in one load, or a short name byte by
        // byte: a copy of a variable length would go through memory and stall the load after it.
        uint64_t word = 0;
        if (length >= 8)
            memcpy(&word, name + length - 8, 8);
        else
            for (size_t i = 0; i < length; ++i)
                word |= uint64_t(uint8_t(name[i])) << (8 * i);
        hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
    }
    hash ^= hash >> 29;
    hash *= 0xC4CEB9FE1A85EC53ull;
    return uint32_t(hash ^ (hash >> 32));
}

// The slot holding the name, or the empty slot where it would go; `index` is what the slot held
// when it was read (kEmptySlot for the empty one). A reader must use that value and not read the
// slot again: a writer may fill an empty slot with another name meanwhile.
uint32_t FindSlot(const ShaderKeywordRegistry& registry, const char* name, size_t length, uint32_t hash, int16_t& index)
{
    uint32_t slot = hash & (kKeywordSlotCount - 1);
    for (;;)
    {
        const KeywordSlot& entry = registry.slots[slot];
        index = entry.index.load(std::memory_order_acquire);
        if (index == kEmptySlot)
            return slot;
        if (entry.hash.load(std::memory_order_relaxed) == hash && registry.lengths[index] == length && memcmp(registry.names[index], name, length) == 0)
            return slot;
        slot = (slot + 1) & (kKeywordSlotCount - 1);
    }
}

int LookUp(const ShaderKeywordRegistry& registry, const char* name, size_t length, uint32_t hash)
{
    int16_t index = kEmptySlot;
    (void)FindSlot(registry, name, length, hash, index);
    return index;
}

char* CopyName(const char* name, size_t length)
{
    char* copy = static_cast<char*>(TOVAN_MALLOC(kMemShader, length + 1));
    memcpy(copy, name, length);
    copy[length] = '\0';
    return copy;
}

// Logged by the caller after this returns, outside any lock: a log observer may register
// keywords itself. The names are listed in byte order.
core::string BuildOverflowMessage(const char* name)
{
    core::string message = FormatString(
        "Maximum number (%i) of shader keywords exceeded, keyword %s will be ignored.\n"
        "You will have to delete some shaders or make them use less keywords.\n"
        "Keywords used in project now:",
        kMaxShaderKeywords, name);
    const char* sorted[kMaxShaderKeywords];
    const int32_t count = s_Registry->count.load(std::memory_order_acquire);
    for (int32_t i = 0; i < count; ++i)
        sorted[i] = s_Registry->names[i];
    std::sort(sorted, sorted + count, [](const char* a, const char* b) { return strcmp(a, b) < 0; });
    for (int32_t i = 0; i < count; ++i)
    {
        message += ' ';
        message += sorted[i];
    }
    return message;
}
}

void InitShaderKeywords()
{
    if (s_Registry != nullptr)
        return;
    s_Registry = TOVAN_NEW(ShaderKeywordRegistry, kMemShader)();
    for (const char* name : kBuiltinKeywords)
        GetOrCreateShaderKeyword(name);
}

void CleanupShaderKeywords()
{
    if (s_Registry == nullptr)
        return;
    const int32_t count = s_Registry->count.load(std::memory_order_acquire);
    for (int32_t i = 0; i < count; ++i)
        TOVAN_FREE(kMemShader, const_cast<char*>(s_Registry->names[i]));
    TOVAN_DELETE(s_Registry, kMemShader);
    s_Registry = nullptr;
}

namespace
{
// The index of a new name, or kInvalidShaderKeyword when the registry is full. The copy is made
// outside the lock.
int InsertShaderKeyword(const char* name, size_t length, uint32_t hash)
{
    char* copy = CopyName(name, length);
    ReadWriteSpinLock::AutoWriteLock lock(s_Registry->lock);
    ShaderKeywordRegistry& registry = *s_Registry;
    int16_t existing = kEmptySlot;
    const uint32_t slot = FindSlot(registry, name, length, hash, existing);
    if (existing != kEmptySlot)
    {
        TOVAN_FREE(kMemShader, copy);
        return existing;
    }
    const int32_t index = registry.count.load(std::memory_order_relaxed);
    if (index >= kMaxShaderKeywords)
    {
        TOVAN_FREE(kMemShader, copy);
        return kInvalidShaderKeyword;
    }
    registry.names[index] = copy;
    registry.lengths[index] = uint32_t(length);
    // The count first: a reader that finds the index in its slot asks the count for the name.
    registry.count.store(index + 1, std::memory_order_release);
    registry.slots[slot].hash.store(hash, std::memory_order_relaxed);
    registry.slots[slot].index.store(int16_t(index), std::memory_order_release);
    return index;
}

// A name that the lookup did not find.
int RegisterShaderKeyword(const char* name, size_t length, uint32_t hash)
{
    // The object being read reports its own cap once; the registry is not full.
    if (!AllowShaderRegistryGrowth(ShaderRegistry::kKeywords))
        return kInvalidShaderKeyword;
    if (s_Registry->count.load(std::memory_order_acquire) < kMaxShaderKeywords)
    {
        const int index = InsertShaderKeyword(name, length, hash);
        if (index != kInvalidShaderKeyword)
            return index;
    }
    const core::string text(name, length);
    core::string message = BuildOverflowMessage(text.c_str());
    LogMessageOnce(message.c_str(), kLogError, 0);
    return kInvalidShaderKeyword;
}
}

int GetOrCreateShaderKeyword(const char* name)
{
    return GetOrCreateShaderKeyword(name, strlen(name));
}

int GetOrCreateShaderKeyword(const char* name, size_t length)
{
    // The name ends at its first zero byte, as a C string would.
    if (const void* zero = memchr(name, 0, length))
        length = size_t(static_cast<const char*>(zero) - name);
    const uint32_t hash = HashKeyword(name, length);
    const int index = LookUp(*s_Registry, name, length, hash);
    return index != kEmptySlot ? index : RegisterShaderKeyword(name, length, hash);
}

int FindShaderKeyword(const char* name)
{
    const size_t length = strlen(name);
    const int index = LookUp(*s_Registry, name, length, HashKeyword(name, length));
    return index != kEmptySlot ? index : kInvalidShaderKeyword;
}

const char* GetShaderKeywordName(int index)
{
    return index >= 0 && index < s_Registry->count.load(std::memory_order_acquire) ? s_Registry->names[index] : "";
}

int GetShaderKeywordCount()
{
    return int(s_Registry->count.load(std::memory_order_acquire));
}
