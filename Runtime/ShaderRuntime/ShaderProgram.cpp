/*
 * Picks, creates and caches the GPU program variant that best fits a set of keywords. FindVariant
 * probes a hash table without a lock; on a miss the variants are scored, the winner's program is
 * created if it has none, and the choice is cached unless the device rejects that program.
 * Rejected sets go on an unsupported list that later searches skip. m_ListLock guards that list,
 * m_CacheLock serialises changes to the table, and each ShaderSubProgram has its own lock for
 * installing its program. Variants belong in place before lookups begin, because AddVariant does
 * not clear choices already cached.
 */
#include "Runtime/ShaderRuntime/ShaderProgram.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include <bit>
#include <cstring>
#include <new>
// The keyword cache hashes 32 bytes on every variant lookup: the library's own code, inlined here,
// folds the fixed length instead of calling through the shared library's general entry point.
#define XXH_INLINE_ALL
#include <xxhash.h>
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/GpuProgram.h"
#include "Runtime/GfxDevice/Interface/GpuProgramParameters.h"
#include "Runtime/GfxDeviceShared/RendererType.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
const uint32_t kKeywordCacheSeed = 0x8F37154B;
// Must be a power of two: the tables use bucket count minus one as an index mask, and growth only
// doubles it.
const uint32_t kKeywordCacheMinBuckets = 32;

bool IsAllKeywordsSet(const ShaderKeywordSet& key)
{
    return (key.words[0] & key.words[1] & key.words[2] & key.words[3]) == ~uint64_t(0);
}

bool IsNullRenderer(GfxDevice& device)
{
    return device.GetRenderer() == kGfxRendererNull;
}

// Holds the read lock for a scope, so an early return such as the one in CreateGpuProgram still
// unlocks.
template<class Lock>
struct ProgramReadGuard
{
    explicit ProgramReadGuard(Lock& lock) : m_Lock(lock) { m_Lock.ReadLock(); }
    ~ProgramReadGuard() { m_Lock.ReadUnlock(); }
    Lock& m_Lock;
};
template<class Lock>
struct ProgramWriteGuard
{
    explicit ProgramWriteGuard(Lock& lock) : m_Lock(lock) { m_Lock.WriteLock(); }
    ~ProgramWriteGuard() { m_Lock.WriteUnlock(); }
    Lock& m_Lock;
};

// Exact match by linear scan; an empty list gives false, and its pointer is then not read.
bool ContainsKeywordSet(const ShaderKeywordSet* list, size_t count, const ShaderKeywordSet& set)
{
    for (size_t i = 0; i < count; ++i)
        if (list[i] == set)
            return true;
    return false;
}
}

uint32_t HashShaderKeywordSet(const ShaderKeywordSet& keywords)
{
    return XXH32(keywords.words, sizeof(keywords.words), kKeywordCacheSeed);
}

// ---- ShaderSubProgram ----

ShaderSubProgram::ShaderSubProgram(const char* name, int32_t gpuProgramType, const uint8_t* programData, size_t programSize,
                                   ShaderProgramIdSet* programIdSet, const ShaderKeywordSet& keywords)
    : m_Parameters(TOVAN_NEW(GpuProgramParameters, kMemShader)())
    , m_Keywords(keywords)
    , m_GpuProgramType(gpuProgramType)
    , m_Name(name != nullptr ? name : "")
    , m_ProgramIdSet(programIdSet)
{
    // -1 is the starting value of each slot; the whole table goes to the device with the creation
    // request.
    for (int32_t& slot : m_Slots)
        slot = -1;
    // With a size of zero programData is not touched, so it may be null.
    if (programSize != 0)
    {
        m_ProgramData.resize_uninitialized(programSize);
        std::memcpy(m_ProgramData.data(), programData, programSize);
    }
}

ShaderSubProgram::~ShaderSubProgram()
{
    ReleaseGpuProgram();
}

// The test takes no lock, so two threads may both go on to CreateGpuProgram, which tests again
// under the lock and settles which program is kept.
void ShaderSubProgram::EnsureGpuProgram()
{
    if (GetGpuProgram() == nullptr)
        CreateGpuProgram();
}

// Works in three steps: copy the inputs under the read lock, create the program with no lock held,
// then install it under the write lock. Other users of the lock therefore do not wait for the
// device. The price is that two threads can each create a program; the first to install wins and
// the other destroys its own.
void ShaderSubProgram::CreateGpuProgram()
{
    dynamic_array<uint8_t> data;
    core::string name;
    // Back ends that do not reflect (Vulkan) make their layouts from the stored tables and the
    // vertex input slots, so both go with the request.
    CreateGpuProgramOutput output;
    {
        ProgramReadGuard<ShaderProgramLock> guard(m_Lock);
        if (GetGpuProgram() != nullptr)
            return;
        data = m_ProgramData;
        name = m_Name;
        if (m_Parameters != nullptr)
            output.serializedParameters.CopyTablesFrom(*m_Parameters);
    }
    static_assert(sizeof(m_Slots) == sizeof(output.channelTexcoordBindings), "one slot per vertex channel");
    std::memcpy(output.channelTexcoordBindings, m_Slots, sizeof(m_Slots));
    // Without a device (tools that build shaders) the program waits for one.
    GfxDevice* devicePointer = GetThreadOrMainGfxDevice();
    if (devicePointer == nullptr)
        return;
    GfxDevice& device = *devicePointer;
    // Points into the local copy, which outlives the device call; m_Name itself may be cleared
    // meanwhile by a thread that installs first.
    output.shaderName = name.c_str();
    output.usedPropertyNames = m_ProgramIdSet;
    GpuProgram* program = device.CreateGpuProgram(m_GpuProgramType, data.data(), uint32_t(data.size()), output);
    if (program != nullptr)
    {
        if (program->IsSupported())
            device.SetGpuProgramName(program, name.c_str());
        static_assert(sizeof(m_Slots) == sizeof(program->channelTexcoordBindings), "the slot table is carried into the program unchanged");
        std::memcpy(program->channelTexcoordBindings, m_Slots, sizeof(m_Slots));
    }

    bool lost = false;
    {
        ProgramWriteGuard<ShaderProgramLock> guard(m_Lock);
        // Another thread may have installed its program while this one was in the device call.
        if (GetGpuProgram() != nullptr)
            lost = true;
        else if (program != nullptr)
        {
            // Release order makes the slot table written above visible to a thread that loads the
            // pointer with acquire.
            m_GpuProgram.store(program, std::memory_order_release);
            // Parameters made by the device replace the stored ones. Clearing the pointer in the
            // output leaves this object as their one holder.
            if (output.createdParameters != nullptr)
            {
                TOVAN_DELETE(m_Parameters, kMemShader);
                m_Parameters = output.createdParameters;
                output.createdParameters = nullptr;
            }
            // -1 means no mask was given, and the present one stays.
            if (output.vertexInputMask != -1)
                m_ChannelMask = output.vertexInputMask;
            // Dropped only once a program is installed. After a null result the code and name
            // remain, so a later EnsureGpuProgram can try again.
            m_ProgramData.clear_dealloc();
            m_Name = core::string();
        }
    }
    if (lost && program != nullptr)
        device.DestroyGpuProgram(program);
}

void ShaderSubProgram::DestroyGpuProgram()
{
    // The exchange hands the pointer to a single caller, so two calls cannot destroy the same
    // program twice.
    GpuProgram* program = m_GpuProgram.exchange(nullptr, std::memory_order_acq_rel);
    if (program != nullptr)
    {
        GfxDevice* device = GetThreadOrMainGfxDevice();
        if (device != nullptr)
            device->DestroyGpuProgram(program);
    }
}

// Can be called repeatedly: the first call leaves null pointers and empty buffers behind.
// DeleteSubProgramForDevice relies on this, since the destructor calls it again.
void ShaderSubProgram::ReleaseGpuProgram()
{
    DestroyGpuProgram();
    if (m_Parameters != nullptr)
    {
        TOVAN_DELETE(m_Parameters, kMemShader);
        m_Parameters = nullptr;
    }
    m_Name = core::string();
    m_ProgramData.clear_dealloc();
}

// ---- variant choice ----

int32_t FindBestVariantIndex(const ShaderKeywordSet& request, const ShaderKeywordSet* candidates, size_t candidateCount, const ShaderKeywordSet* excluded,
                             size_t excludedCount)
{
    // -1 is returned when there are no candidates or all of them are excluded.
    int32_t best = -1;
    int32_t bestScore = INT32_MIN;
    for (size_t i = 0; i < candidateCount; ++i)
    {
        const ShaderKeywordSet& candidate = candidates[i];
        int32_t shared = 0;
        int32_t extra = 0;
        for (int w = 0; w < 4; ++w)
        {
            shared += std::popcount(request.words[w] & candidate.words[w]);
            extra += std::popcount(candidate.words[w] & ~request.words[w]);
        }
        // Each shared keyword earns 1 and each keyword the request lacks costs 16. For a request
        // of A and B, the empty set scores 0, A scores 1, A+B scores 2 and A+B+C scores 2 - 16 =
        // -14. So a variant with fewer keywords normally beats one that turns on something not
        // asked for.
        const int32_t score = shared - 16 * extra;
        // The strict comparison lets the earliest candidate win a tie, so list order matters. The
        // exclusion scan comes second because it is needed only for a candidate that would take
        // the lead.
        if (score > bestScore && !ContainsKeywordSet(excluded, excludedCount, candidate))
        {
            best = int32_t(i);
            bestScore = score;
        }
    }
    return best;
}

// ---- ShaderProgram ----

ShaderProgram::ShaderProgram(MemLabelIdentifier label, int32_t variantCount, int32_t kind)
    : m_Label(label)
    , m_Kind(kind)
{
    // A negative count converted to size_t would ask for an enormous reservation.
    if (variantCount > 0)
    {
        m_Variants.reserve(size_t(variantCount));
        m_VariantKeywords.reserve(size_t(variantCount));
    }
    // LookUpCache reads the table without a null test, so one has to exist from construction on.
    ResetCache(kKeywordCacheMinBuckets);
}

ShaderProgram::~ShaderProgram()
{
    FreeCacheTables();
    GfxDevice* device = GetThreadOrMainGfxDevice();
    for (ShaderSubProgram* variant : m_Variants)
    {
        if (device != nullptr)
            device->DestroySubProgram(variant);
        else
            TOVAN_DELETE(variant, kMemShader);
    }
}

void ShaderProgram::Release()
{
    // fetch_sub returns the count before the decrement, so 1 marks the last reference. The
    // acquire-release order makes the other holders' writes visible before deletion.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        ShaderProgram* self = this;
        TOVAN_DELETE(self, kMemShader);
    }
}

// Takes ownership: a variant whose program is already known to be unsupported is deleted here, so
// the caller must not use the pointer afterwards. One with no program yet is kept and judged at
// its first selection. The null renderer keeps them all.
void ShaderProgram::AddVariant(ShaderSubProgram* variant)
{
    m_VariantsAdded = true;
    GpuProgram* program = variant->GetGpuProgram();
    GfxDevice* device = GetThreadOrMainGfxDevice();
    if (program != nullptr && !program->IsSupported() && device != nullptr && !IsNullRenderer(*device))
    {
        {
            ProgramWriteGuard<ShaderProgramLock> guard(m_ListLock);
            m_UnsupportedKeywords.push_back(variant->GetKeywords());
        }
        variant->ReleaseGpuProgram();
        TOVAN_DELETE(variant, kMemShader);
        return;
    }
    // The two arrays run in parallel: index i must name the same variant in both, since the search
    // scores the keyword array and returns from the other.
    m_Variants.push_back(variant);
    m_VariantKeywords.push_back(variant->GetKeywords());
}

// Recomputed from the whole list. Neither AddVariant nor RemoveVariants updates the flag, so call
// this after changing the variants.
void ShaderProgram::UpdateShadowKeywordFlag()
{
    // Keywords 5, 6 and 7 are the shadow keywords the built-in registration puts first.
    const uint64_t shadowBits = (uint64_t(1) << 5) | (uint64_t(1) << 6) | (uint64_t(1) << 7);
    m_HasShadowVariants = false;
    for (const ShaderKeywordSet& set : m_VariantKeywords)
        if ((set.words[0] & shadowBits) != 0)
            m_HasShadowVariants = true;
}

bool ShaderProgram::ContainsAnyKeywordSet(const dynamic_array<ShaderKeywordSet>& list) const
{
    for (const ShaderKeywordSet& set : list)
        if (ContainsKeywordSet(m_VariantKeywords.data(), m_VariantKeywords.size(), set))
            return true;
    return false;
}

void ShaderProgram::RemoveVariants(const dynamic_array<ShaderKeywordSet>& list)
{
    // Comes first because buckets hold raw pointers to variants that are about to be destroyed.
    ResetCache(kKeywordCacheMinBuckets);
    GfxDevice* device = GetThreadOrMainGfxDevice();
    for (const ShaderKeywordSet& set : list)
    {
        size_t i = 0;
        while (i < m_Variants.size())
        {
            if (m_VariantKeywords[i] != set)
            {
                ++i;
                continue;
            }
            ShaderSubProgram* removed = m_Variants[i];
            // The last variant fills the gap and i stays put, so the moved one is tested too.
            // Removing A from A, B, A, C gives C, B, A and then C, B. The order changes, which can
            // change the winner of a tied score.
            m_Variants[i] = m_Variants.back();
            m_VariantKeywords[i] = m_VariantKeywords.back();
            m_Variants.pop_back();
            m_VariantKeywords.pop_back();
            if (device != nullptr)
                device->DestroySubProgram(removed);
            else
                TOVAN_DELETE(removed, kMemShader);
        }
    }
}

// The caller must hold m_ListLock for writing. Duplicates are dropped because the search may scan
// this list once per candidate.
void ShaderProgram::AddUnsupportedLocked(const ShaderKeywordSet& keywords)
{
    if (!ContainsKeywordSet(m_UnsupportedKeywords.data(), m_UnsupportedKeywords.size(), keywords))
        m_UnsupportedKeywords.push_back(keywords);
}

void ShaderProgram::AddUnsupportedKeywords(const ShaderKeywordSet& keywords)
{
    ProgramWriteGuard<ShaderProgramLock> guard(m_ListLock);
    AddUnsupportedLocked(keywords);
}

// Merges into the caller's list, keeping what it holds and skipping sets already there. Only this
// program's own list is locked.
void ShaderProgram::CopyUnsupportedKeywordsTo(dynamic_array<ShaderKeywordSet>& list) const
{
    ProgramReadGuard<ShaderProgramLock> guard(m_ListLock);
    for (const ShaderKeywordSet& set : m_UnsupportedKeywords)
        if (!ContainsKeywordSet(list.data(), list.size(), set))
            list.push_back(set);
}

ShaderSubProgram* ShaderProgram::FindBestVariant(const ShaderKeywordSet& request) const
{
    // One read lock spans the whole scoring pass, so the unsupported list cannot grow or move
    // while it is scanned.
    ProgramReadGuard<ShaderProgramLock> guard(m_ListLock);
    const int32_t index = FindBestVariantIndex(request, m_VariantKeywords.data(), m_VariantKeywords.size(), m_UnsupportedKeywords.data(),
                                               m_UnsupportedKeywords.size());
    return index >= 0 ? m_Variants[size_t(index)] : nullptr;
}

ShaderProgram::CacheTable* ShaderProgram::CreateCacheTable(uint32_t bucketCount, CacheTable* replaced)
{
    // Header and buckets share one allocation, so a single free releases a table.
    void* memory = TOVAN_MALLOC(kMemShader, sizeof(CacheTable) + sizeof(CacheBucket) * bucketCount);
    CacheTable* table = new (memory) CacheTable{bucketCount - 1, replaced};
    CacheBucket* buckets = table->Buckets();
    for (uint32_t i = 0; i < bucketCount; ++i)
        new (&buckets[i]) CacheBucket{ShaderKeywordSet(), nullptr, 0, {0}};
    return table;
}

// Needs a table with a free bucket and a key not yet in it; neither is checked. The filled flag is
// written last with release order, so a lock-free reader that sees it also sees key, hash and
// value.
void ShaderProgram::PlaceInCacheTable(CacheTable& table, const ShaderKeywordSet& key, uint32_t hash, ShaderSubProgram* value)
{
    uint32_t index = hash & table.mask;
    for (uint32_t step = 1; table.Buckets()[index].filled.load(std::memory_order_relaxed) != 0; ++step)
        index = (index + step) & table.mask;
    CacheBucket& bucket = table.Buckets()[index];
    bucket.key = key;
    bucket.hash = hash;
    bucket.value = value;
    bucket.filled.store(1, std::memory_order_release);
}

void ShaderProgram::FreeCacheTables()
{
    CacheTable* table = m_Cache.exchange(nullptr, std::memory_order_acq_rel);
    // Follows the chain of outgrown tables, which growth keeps because a reader may still be
    // probing one.
    while (table != nullptr)
    {
        CacheTable* replaced = table->replaced;
        TOVAN_FREE(kMemShader, table);
        table = replaced;
    }
}

// Frees the current table and the outgrown ones, so no lookup may be running on another thread.
void ShaderProgram::ResetCache(uint32_t bucketCount)
{
    ProgramWriteGuard<ShaderProgramLock> guard(m_CacheLock);
    FreeCacheTables();
    m_Cache.store(CreateCacheTable(bucketCount, nullptr), std::memory_order_release);
    m_CacheCount = 0;
}

// Inlined into FindVariant: the hit is the whole of the common path. The set with every keyword
// is never inserted, so its probe simply misses.
__attribute__((always_inline)) inline bool ShaderProgram::LookUpCache(const ShaderKeywordSet& key, ShaderSubProgram*& value) const
{
    const uint32_t hash = HashShaderKeywordSet(key);
    const CacheTable* table = m_Cache.load(std::memory_order_acquire);
    const CacheBucket* buckets = table->Buckets();
    const uint32_t mask = table->mask;
    uint32_t index = hash & mask;
    // The step grows by one each time, so from bucket 30 of 32 the probe visits 31, 1, 4 and 8.
    // With a power-of-two size this reaches every bucket once in mask + 1 steps, which bounds the
    // loop.
    for (uint32_t step = 1; step <= mask + 1; ++step)
    {
        const CacheBucket& bucket = buckets[index];
        if (bucket.filled.load(std::memory_order_acquire) == 0)
            return false;
        // The stored hash rejects most mismatches cheaply; the full comparison settles equal
        // hashes.
        if (bucket.hash == hash && bucket.key == key)
        {
            // The value may be null, a remembered search that found nothing, which is why the hit
            // is reported separately.
            value = bucket.value;
            return true;
        }
        index = (index + step) & mask;
    }
    return false;
}

void ShaderProgram::InsertCache(const ShaderKeywordSet& key, ShaderSubProgram* value)
{
    // The set with every keyword never reaches the cache (it marked empty buckets once): it is
    // searched every time, as before.
    if (IsAllKeywordsSet(key))
        return;
    const uint32_t hash = HashShaderKeywordSet(key);
    ProgramWriteGuard<ShaderProgramLock> guard(m_CacheLock);
    CacheTable* table = m_Cache.load(std::memory_order_relaxed);
    // Another thread may have cached the same set since this one missed.
    uint32_t index = hash & table->mask;
    for (uint32_t step = 1; table->Buckets()[index].filled.load(std::memory_order_relaxed) != 0; ++step)
    {
        const CacheBucket& bucket = table->Buckets()[index];
        if (bucket.hash == hash && bucket.key == key)
            return;
        index = (index + step) & table->mask;
    }
    // Keeps the table at most half full, so probes stay short and an empty bucket always ends
    // them. With 32 buckets the 17th entry gives 2 * 17 = 34 > 32, and the table grows to 64.
    if (2 * (m_CacheCount + 1) > table->mask + 1)
    {
        uint32_t bucketCount = table->mask + 1;
        while (2 * (m_CacheCount + 1) > bucketCount)
            bucketCount *= 2;
        CacheTable* larger = CreateCacheTable(bucketCount, table);
        for (uint32_t i = 0; i <= table->mask; ++i)
        {
            const CacheBucket& bucket = table->Buckets()[i];
            if (bucket.filled.load(std::memory_order_relaxed) != 0)
                PlaceInCacheTable(*larger, bucket.key, bucket.hash, bucket.value);
        }
        // Published only after the old entries are copied. A reader still on the old table can at
        // worst miss the new entry and search again.
        m_Cache.store(larger, std::memory_order_release);
        table = larger;
    }
    PlaceInCacheTable(*table, key, hash, value);
    ++m_CacheCount;
}

// Creates the program if needed, then lists the sets and changes status when the result is missing
// or unsupported. The null renderer accepts any variant. status is left alone on success, so the
// caller must have set it.
void ShaderProgram::RejectIfUnsupported(ShaderSubProgram* variant, const ShaderKeywordSet& request, ShaderKeywordSet* matchedOut, int32_t& status)
{
    variant->EnsureGpuProgram();
    GpuProgram* program = variant->GetGpuProgram();
    GfxDevice* device = GetThreadOrMainGfxDevice();
    if ((program != nullptr && program->IsSupported()) || (device != nullptr && IsNullRenderer(*device)))
        return;
    ProgramWriteGuard<ShaderProgramLock> guard(m_ListLock);
    AddUnsupportedLocked(request);
    if (matchedOut != nullptr)
    {
        // The search compares the list with the variants' own sets, not with requests, so this
        // entry is what makes a retry pass over this variant.
        AddUnsupportedLocked(variant->GetKeywords());
        *matchedOut = variant->GetKeywords();
    }
    status = kShaderVariantUnsupported;
}

// matchedOut is written only when the variant is rejected. A null return still carries
// kShaderVariantFound, so callers must test the pointer as well as the status.
ShaderSubProgram* ShaderProgram::FindVariant(Shader*, ShaderPass*, const ShaderKeywordSet& request, uint32_t, ShaderKeywordSet* matchedOut, int32_t& status)
{
    status = kShaderVariantFound;
    if (m_GpuProgramID == -1 && m_Variants.empty())
        return nullptr;
    ShaderSubProgram* variant = nullptr;
    if (LookUpCache(request, variant))
        return variant;
    return FindAndCacheVariant(request, matchedOut, status);
}

ShaderSubProgram* ShaderProgram::FindAndCacheVariant(const ShaderKeywordSet& request, ShaderKeywordSet* matchedOut, int32_t& status)
{
    ShaderSubProgram* variant = FindBestVariant(request);
    if (variant != nullptr)
    {
        // A rejected variant is returned with its status but not cached, so the next request for
        // the same keywords searches again with the longer unsupported list.
        RejectIfUnsupported(variant, request, matchedOut, status);
        if (status == kShaderVariantUnsupported)
            return variant;
    }
    // A null result is cached too, sparing later requests the same fruitless search.
    InsertCache(request, variant);
    return variant;
}

namespace
{
void DeleteSubProgramForDevice(ShaderSubProgram* subProgram)
{
    subProgram->ReleaseGpuProgram();
    TOVAN_DELETE(subProgram, kMemShader);
}
}

// Registers the deleter with the device layer's hooks, so that layer can dispose of a
// ShaderSubProgram through a plain function.
void InstallShaderProgramHooks()
{
    InstallHook(GetGfxDeviceHooks().destroySubProgram, DeleteSubProgramForDevice);
}
