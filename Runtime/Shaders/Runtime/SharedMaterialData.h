#pragma once
// The runtime data that copies of one material share, as far as pass application needs it: the
// property sheet, the keywords, the render-state key, and per applied pass a small cache of
// recorded device commands, one per keyword set (four, least recently used replaced). A hit
// replays the recording instead of selecting programs and states again. Any change of the
// material clears the cache, since recordings hold the values they were made with.
// Threads: applied from one thread at a time; display lists are reference counted atomically.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/Runtime/ShaderProgram.h"

struct DisplayList;
struct GrabTextureTable;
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

class SharedMaterialData
{
public:
    explicit SharedMaterialData(MemLabelIdentifier label);
    ~SharedMaterialData();
    SharedMaterialData(const SharedMaterialData&) = delete;
    SharedMaterialData& operator=(const SharedMaterialData&) = delete;

    int32_t ApplyPass(ShaderPassContext& context, Shader* shader, ShaderPass* pass, int32_t passIndex, bool allowCache, const GrabTextureTable* grabTextures,
                      ShaderSubProgram** programsOut, const RenderStateOverride* stateOverride);
    // The material's keywords are added to the context's for the application only.
    int32_t ApplyPassWithKeywords(ShaderPassContext& context, Shader* shader, ShaderPass* pass, int32_t passIndex, bool allowCache,
                                  const GrabTextureTable* grabTextures, ShaderSubProgram** programsOut, const RenderStateOverride* stateOverride);
    PassStateCache& GetPassStateCache(ShaderPass* pass);
    void ClearCachedPassStates();
    int32_t GetCachedPassCount() const { return int32_t(m_Passes.size()); }

    ShaderPropertySheet m_Properties;
    uint64_t m_Keywords[4] = {0, 0, 0, 0};
    int32_t m_StateKey = 0;

private:
    dynamic_array<ShaderPass*> m_Passes;
    dynamic_array<PassStateCache> m_Caches;
};
