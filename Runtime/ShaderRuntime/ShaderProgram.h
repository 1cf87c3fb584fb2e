#pragma once
// One programmable stage of a pass (ShaderProgram) and its keyword variants (ShaderSubProgram).
// The variant for an enabled keyword set is the closest one by score, remembered in a keyword
// cache; variants the device cannot run are recorded and skipped. GPU programs are created on
// first use, possibly by several render threads at once: the loser of a race destroys its copy.
#include <atomic>
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Shaders/ShaderKeywordSet.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"

class GpuProgram;
class GpuProgramParameters;
class Shader;
class ShaderPass;

// Stage slots of a pass, numbered as the stored program kinds (ShaderProgramKind of the stored
// records, whose header cannot sit beside the device's parameter tables).
enum PassProgramSlot : int32_t
{
    kPassProgramVertex = 1,
    kPassProgramFragment = 2,
    kPassProgramGeometry = 3,
    kPassProgramHull = 4,
    kPassProgramDomain = 5,
    kPassProgramSlotCount = 6,
};

enum ShaderVariantStatus : int32_t
{
    kShaderVariantFound = 0,
    kShaderVariantUnsupported = 2,
};

typedef BasicReadWriteSpinLock<int32_t> ShaderProgramLock;

// The sorted, duplicate-free property name ids a pass's variants read, under their own lock: the
// device's parameter tables enter the names as they are built.
struct UsedPropertyNames;
typedef UsedPropertyNames ShaderProgramIdSet;

class ShaderSubProgram
{
public:
    ShaderSubProgram(const char* name, int32_t gpuProgramType, const uint8_t* programData, size_t programSize, ShaderProgramIdSet* programIdSet,
                     const ShaderKeywordSet& keywords);
    ~ShaderSubProgram();
    ShaderSubProgram(const ShaderSubProgram&) = delete;
    ShaderSubProgram& operator=(const ShaderSubProgram&) = delete;

    void EnsureGpuProgram();
    void CreateGpuProgram();
    // Destroys the program and frees the parameters, the name and the program data.
    void ReleaseGpuProgram();
    void DestroyGpuProgram();

    GpuProgram* GetGpuProgram() const { return m_GpuProgram.load(std::memory_order_acquire); }
    GpuProgramParameters* GetParameters() const { return m_Parameters; }
    const ShaderKeywordSet& GetKeywords() const { return m_Keywords; }
    int32_t GetChannelMask() const { return m_ChannelMask; }
    // The source channels the program reads (bit n for channel n).
    void SetChannelMask(int32_t mask) { m_ChannelMask = mask; }
    // Takes the code of a temporary record instead of copying it; `code` is left with the old one.
    void SwapProgramCode(dynamic_array<uint8_t>& code) { m_ProgramData.swap(code); }
    int32_t GetGpuProgramType() const { return m_GpuProgramType; }
    int32_t m_Slots[8];

private:
    GpuProgramParameters* m_Parameters;
    int32_t m_ChannelMask = 0;
    std::atomic<GpuProgram*> m_GpuProgram{nullptr};
    ShaderKeywordSet m_Keywords;
    int32_t m_GpuProgramType;
    dynamic_array<uint8_t> m_ProgramData;
    core::string m_Name;
    ShaderProgramIdSet* m_ProgramIdSet;
    ShaderProgramLock m_Lock;
};

// Best of `candidates` for `request`: +1 per shared keyword, -16 per extra one; ties keep the
// first; sets in `excluded` are skipped. -1 when none qualifies.
int32_t FindBestVariantIndex(const ShaderKeywordSet& request, const ShaderKeywordSet* candidates, size_t candidateCount, const ShaderKeywordSet* excluded,
                             size_t excludedCount);

class ShaderProgram
{
public:
    ShaderProgram(MemLabelIdentifier label, int32_t variantCount, int32_t kind);
    // Only the release of the last reference destroys a program.
    ~ShaderProgram();
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    void AddVariant(ShaderSubProgram* variant);
    bool IsSupported() const { return m_VariantsAdded && !m_Variants.empty(); }
    void UpdateShadowKeywordFlag();
    bool HasShadowVariants() const { return m_HasShadowVariants; }
    bool ContainsAnyKeywordSet(const dynamic_array<ShaderKeywordSet>& list) const;
    // Callers make sure that no other thread uses the program.
    void RemoveVariants(const dynamic_array<ShaderKeywordSet>& list);
    void AddUnsupportedKeywords(const ShaderKeywordSet& keywords);
    // Appends this program's unsupported sets that `list` lacks, under the list lock as reader.
    void CopyUnsupportedKeywordsTo(dynamic_array<ShaderKeywordSet>& list) const;
    ShaderSubProgram* FindBestVariant(const ShaderKeywordSet& request) const;
    ShaderSubProgram* FindVariant(Shader* shader, ShaderPass* pass, const ShaderKeywordSet& request, uint32_t stageMask, ShaderKeywordSet* matchedOut,
                                  int32_t& status);

    int32_t GetVariantCount() const { return int32_t(m_Variants.size()); }
    ShaderSubProgram* GetVariant(int32_t index) const { return m_Variants[index]; }
    int32_t GetKind() const { return m_Kind; }
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }
    int32_t GetUnsupportedCount() const { return int32_t(m_UnsupportedKeywords.size()); }
    int32_t m_GpuProgramID = -1;

private:
    // The keyword cache is read on every variant lookup of every frame and written only on a miss,
    // so lookups probe it without a lock. A writer (under m_CacheLock) fills an empty bucket in
    // place, setting `filled` last with release order, and replaces a full table by a larger copy
    // published the same way. A replaced table stays allocated until the cache is reset, which
    // happens only while no other thread uses the program: a reader may still be probing it.
    struct CacheBucket
    {
        ShaderKeywordSet key;
        ShaderSubProgram* value;
        uint32_t hash;
        std::atomic<uint32_t> filled;
    };
    struct CacheTable
    {
        uint32_t mask;
        CacheTable* replaced;
        CacheBucket* Buckets() { return reinterpret_cast<CacheBucket*>(this + 1); }
        const CacheBucket* Buckets() const { return reinterpret_cast<const CacheBucket*>(this + 1); }
    };
    static CacheTable* CreateCacheTable(uint32_t bucketCount, CacheTable* replaced);
    static void PlaceInCacheTable(CacheTable& table, const ShaderKeywordSet& key, uint32_t hash, ShaderSubProgram* value);
    void FreeCacheTables();
    void ResetCache(uint32_t bucketCount);
    bool LookUpCache(const ShaderKeywordSet& key, ShaderSubProgram*& value) const;
    void InsertCache(const ShaderKeywordSet& key, ShaderSubProgram* value);
    // The miss of FindVariant, out of line so that the hit saves no registers for it.
    [[gnu::noinline]] ShaderSubProgram* FindAndCacheVariant(const ShaderKeywordSet& request, ShaderKeywordSet* matchedOut, int32_t& status);
    void RejectIfUnsupported(ShaderSubProgram* variant, const ShaderKeywordSet& request, ShaderKeywordSet* matchedOut, int32_t& status);
    void AddUnsupportedLocked(const ShaderKeywordSet& keywords);

    [[maybe_unused]] MemLabelIdentifier m_Label;
    std::atomic<int32_t> m_RefCount{1};
    dynamic_array<ShaderSubProgram*> m_Variants;
    dynamic_array<ShaderKeywordSet> m_VariantKeywords;
    std::atomic<CacheTable*> m_Cache{nullptr};
    uint32_t m_CacheCount = 0;
    mutable ShaderProgramLock m_CacheLock;   // taken by writers of the cache only
    dynamic_array<ShaderKeywordSet> m_UnsupportedKeywords;
    mutable ShaderProgramLock m_ListLock;
    int32_t m_Kind;
    bool m_VariantsAdded = false;
    bool m_HasShadowVariants = false;
};

// The keyword cache's hash of a set.
uint32_t HashShaderKeywordSet(const ShaderKeywordSet& keywords);

// Lets devices delete variants they are handed (installed with the shader class).
void InstallShaderProgramHooks();
