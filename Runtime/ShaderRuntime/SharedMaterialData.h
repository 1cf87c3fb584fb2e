#pragma once
// The runtime data of a material: the property sheet bound at draw time, the keywords, the state
// keys, the tag overrides and disabled passes, and per applied pass a small cache of
// recorded device commands, one per keyword set (four, least recently used replaced). A hit
// replays the recording instead of selecting programs and states again. Any change of the
// material clears the cache, since recordings hold the values they were made with.
// Threads: applied from one thread at a time; display lists are reference counted atomically.
#include <atomic>
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transfer/InstanceID.h"
#include "Runtime/ShaderRuntime/ShaderProgram.h"

struct DisplayList;
class GrabPassSheetMap;
struct RenderStateOverride;
struct ShaderPassContext;
class ShaderPass;

struct CachedPassState
{
    DisplayList* displayList = nullptr;
    uint64_t key[4] = {0, 0, 0, 0};
    ShaderSubProgram* programs[kPassProgramSlotCount] = {};

    void Release();
};

struct PassStateCache
{
    static const uint8_t kSlotInUse = 0x80;

    CachedPassState slots[4];
    // Slot numbers from the most to the least recently used; in-use ones form a prefix.
    uint8_t recency[4] = {3, 2, 1, 0};

    CachedPassState* Find(const uint64_t key[4]);
    void Insert(const CachedPassState& entry);
    void Clear();
};

// One tag override: tag-name id to tag-value id (ids of the tag registry).
struct MaterialTagOverride
{
    int32_t tag;
    int32_t value;
};

enum SharedMaterialDataFlags : uint8_t
{
    // The sheet holds the shader's properties with the saved values applied.
    kMaterialDataBuilt = 1 << 0,
    kMaterialDataInstancing = 1 << 1,
    // The state keys must be recomputed before the next use.
    kMaterialDataStatesStale = 1 << 2,
};

// The whole runtime record of a material: shared by reference between the material and whoever
// takes a frame snapshot of it, copied by the material before it writes while others hold it.
// The count and the flags are atomic: job threads acquire references (and read the flags) while
// the main thread prepares rendering.
class SharedMaterialData
{
public:
    explicit SharedMaterialData(MemLabelIdentifier label);
    // A private copy: reference count 1, no cached pass states.
    SharedMaterialData(MemLabelIdentifier label, const SharedMaterialData& source);
    ~SharedMaterialData();
    SharedMaterialData(const SharedMaterialData&) = delete;
    SharedMaterialData& operator=(const SharedMaterialData&) = delete;

    // Takes `count` references in one step.
    void Retain(int32_t count = 1) { m_RefCount.fetch_add(count, std::memory_order_relaxed); }
    // Drops `count` references in one step. The release that brings the count to 0 destroys the
    // record and frees it under its label.
    void Release(int32_t count = 1);
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }
    MemLabelIdentifier GetMemoryLabel() const { return m_Label; }

    bool HasFlag(SharedMaterialDataFlags flag) const { return (m_Flags.load(std::memory_order_acquire) & flag) != 0; }
    void SetFlag(SharedMaterialDataFlags flag, bool on)
    {
        if (on)
            m_Flags.fetch_or(uint8_t(flag), std::memory_order_acq_rel);
        else
            m_Flags.fetch_and(uint8_t(~flag), std::memory_order_acq_rel);
    }
    uint8_t GetFlags() const { return m_Flags.load(std::memory_order_acquire); }

    int32_t ApplyPass(ShaderPassContext& context, Shader* shader, ShaderPass* pass, int32_t passIndex, bool allowCache, GrabPassSheetMap* grabTextures,
                      ShaderSubProgram** programsOut, const RenderStateOverride* stateOverride);
    // The material's keywords are added to the context's for the application only.
    int32_t ApplyPassWithKeywords(ShaderPassContext& context, Shader* shader, ShaderPass* pass, int32_t passIndex, bool allowCache,
                                  GrabPassSheetMap* grabTextures, ShaderSubProgram** programsOut, const RenderStateOverride* stateOverride);
    PassStateCache& GetPassStateCache(ShaderPass* pass);
    // Every property write asks, and most find nothing cached: that check stays inline.
    void ClearCachedPassStates()
    {
        if (!m_Passes.empty())
            ReleaseCachedPassStates();
    }
    int32_t GetCachedPassCount() const { return int32_t(m_Passes.size()); }

    // The override's value id, 0 when the tag has none.
    int32_t FindOverrideTag(int32_t tag) const;
    // Value ids of 0 or less remove the override.
    void SetOverrideTag(int32_t tag, int32_t value);

    Shader* m_BuiltForShader = nullptr;
    ShaderPropertySheet m_Properties;
    uint64_t m_Keywords[4] = {0, 0, 0, 0};
    uint32_t m_ProgramStateKey = 0;
    // The key under which every pass caches its resolved render state for these values.
    int32_t m_StateKey = 0;
    InstanceID m_OwnerInstanceID = kInstanceIDNone;
    // Pass-name ids, unordered; edits keep one entry per id.
    dynamic_array<int32_t> m_DisabledPasses;
    // Ascending by tag id, one entry per tag.
    dynamic_array<MaterialTagOverride> m_OverrideTags;

private:
    void ReleaseCachedPassStates();
    MemLabelIdentifier m_Label;
    std::atomic<int32_t> m_RefCount{1};
    std::atomic<uint8_t> m_Flags{0};
    dynamic_array<ShaderPass*> m_Passes;
    dynamic_array<PassStateCache> m_Caches;
};
