/*
 * Applies a material's pass to the device, replaying a recorded display list when the same pass
 * was applied before with the same keywords, and keeps the material's tag overrides sorted.
 * ApplyPassWithKeywords merges the material's keywords into the context and calls ApplyPass, which
 * looks in the pass's cache and on a miss applies the pass in full, recording it where it can. The
 * keyword words are the whole cache key, so whatever else a recording depends on must either
 * bypass the cache or clear it through ClearCachedPassStates. Each filled cache slot owns one
 * reference to its display list, given back when the slot is replaced or cleared.
 */
#include "Runtime/ShaderRuntime/SharedMaterialData.h"
#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/Interface/DisplayList.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"

// Gives back the slot's display list reference. The programs are only borrowed, so their pointers
// are just forgotten. The key stays; the in-use bit in the recency bytes decides whether it is
// looked at.
void CachedPassState::Release()
{
    if (displayList != nullptr)
    {
        displayList->Release();
        displayList = nullptr;
    }
    for (ShaderSubProgram*& program : programs)
        program = nullptr;
}

CachedPassState* PassStateCache::Find(const uint64_t key[4])
{
    // In-use entries come first, so the first byte without the 0x80 bit ends the search.
    for (int position = 0; position < 4 && (recency[position] & kSlotInUse) != 0; ++position)
    {
        const uint8_t byte = recency[position];
        CachedPassState& slot = slots[byte & 0x7F];
        if (std::memcmp(slot.key, key, sizeof(slot.key)) != 0)
            continue;
        // A hit moves to the front and the more recent ones shift back by one: a hit at position 2
        // turns {0x82, 0x81, 0x80, 3} into {0x80, 0x82, 0x81, 3}.
        for (int i = position; i > 0; --i)
            recency[i] = recency[i - 1];
        recency[0] = byte;
        return &slot;
    }
    return nullptr;
}

// Takes over the entry's display list reference without adding one. The key is not checked for
// duplicates, so call it only after Find has missed.
void PassStateCache::Insert(const CachedPassState& entry)
{
    // The last byte names a free slot while there is one, otherwise the least recently used. From
    // {3, 2, 1, 0} the first insert fills slot 0 and leaves {0x80, 3, 2, 1}.
    const uint8_t target = recency[3] & 0x7F;
    CachedPassState& slot = slots[target];
    slot.Release();
    slot = entry;
    recency[3] = recency[2];
    recency[2] = recency[1];
    recency[1] = recency[0];
    recency[0] = uint8_t(target | kSlotInUse);
}

void PassStateCache::Clear()
{
    for (CachedPassState& slot : slots)
        slot.Release();
    // Without their 0x80 bits the slots count as free, so Find stops at once even though old keys
    // remain.
    recency[0] = 3;
    recency[1] = 2;
    recency[2] = 1;
    recency[3] = 0;
}

SharedMaterialData::SharedMaterialData(MemLabelIdentifier label)
    : m_Properties(label), m_DisabledPasses(label), m_OverrideTags(label), m_Label(label), m_Passes(kMemDynamicArray), m_Caches(kMemDynamicArray)
{
}

// Recordings are left behind: sharing their pointers would need references of their own, and they
// hold the values from before the write the copy is made for.
SharedMaterialData::SharedMaterialData(MemLabelIdentifier label, const SharedMaterialData& source)
    : m_BuiltForShader(source.m_BuiltForShader), m_Properties(source.m_Label, source.m_Properties), m_ProgramStateKey(source.m_ProgramStateKey),
      m_StateKey(source.m_StateKey), m_OwnerInstanceID(source.m_OwnerInstanceID), m_DisabledPasses(source.m_Label), m_OverrideTags(source.m_Label),
      m_Label(label), m_Flags(uint8_t(source.GetFlags() & (kMaterialDataBuilt | kMaterialDataInstancing | kMaterialDataStatesStale))),
      m_Passes(kMemDynamicArray), m_Caches(kMemDynamicArray)
{
    std::memcpy(m_Keywords, source.m_Keywords, sizeof(m_Keywords));
    m_DisabledPasses.assign(source.m_DisabledPasses.begin(), source.m_DisabledPasses.end());
    m_OverrideTags.assign(source.m_OverrideTags.begin(), source.m_OverrideTags.end());
}

SharedMaterialData::~SharedMaterialData()
{
    ClearCachedPassStates();
}

void SharedMaterialData::Release(int32_t count)
{
    // fetch_sub returns the count before the subtraction, so equality means these were the last
    // references: with 3 held, Release(3) gets 3 and deletes. Acquire-release order makes the
    // other holders' writes visible before the destructor runs.
    if (m_RefCount.fetch_sub(count, std::memory_order_acq_rel) == count)
        TOVAN_DELETE(this, m_Label);
}

namespace
{
// The first override whose tag id is not below `tag`.
const MaterialTagOverride* LowerBoundTag(const dynamic_array<MaterialTagOverride>& tags, int32_t tag)
{
    return std::lower_bound(tags.begin(), tags.end(), tag, [](const MaterialTagOverride& entry, int32_t id) { return entry.tag < id; });
}
}

int32_t SharedMaterialData::FindOverrideTag(int32_t tag) const
{
    const MaterialTagOverride* found = LowerBoundTag(m_OverrideTags, tag);
    // 0 can stand for "none" because SetOverrideTag stores no value of 0 or less.
    return found != m_OverrideTags.end() && found->tag == tag ? found->value : 0;
}

void SharedMaterialData::SetOverrideTag(int32_t tag, int32_t value)
{
    // The index serves as both the match and the insertion point, which keeps the list sorted for
    // the binary search: with tags 2 and 7, tag 5 goes in at position 1.
    const size_t position = size_t(LowerBoundTag(m_OverrideTags, tag) - m_OverrideTags.begin());
    const bool present = position < m_OverrideTags.size() && m_OverrideTags[position].tag == tag;
    if (value <= 0)
    {
        if (present)
            m_OverrideTags.erase(m_OverrideTags.begin() + position);
        return;
    }
    if (present)
        m_OverrideTags[position].value = value;
    else
        m_OverrideTags.insert(m_OverrideTags.begin() + position, MaterialTagOverride{tag, value});
}

// m_Passes and m_Caches run in parallel, so both grow together. Adding a pass may move the caches;
// don't hold the returned reference across a call that adds one.
PassStateCache& SharedMaterialData::GetPassStateCache(ShaderPass* pass)
{
    for (size_t i = 0; i < m_Passes.size(); ++i)
        if (m_Passes[i] == pass)
            return m_Caches[i];
    m_Passes.push_back(pass);
    m_Caches.push_back(PassStateCache());
    return m_Caches.back();
}

void SharedMaterialData::ReleaseCachedPassStates()
{
    // The slots have no destructor, so their display lists must be released before the arrays are
    // emptied.
    for (PassStateCache& cache : m_Caches)
        cache.Clear();
    m_Passes.resize_uninitialized(0);
    m_Caches.resize_uninitialized(0);
}

int32_t SharedMaterialData::ApplyPass(ShaderPassContext& context, Shader* shader, ShaderPass* pass, int32_t, bool allowCache, GrabPassSheetMap* grabTextures,
                                      ShaderSubProgram** programsOut, const RenderStateOverride* stateOverride)
{
    GfxDevice& device = *GetThreadOrMainGfxDevice();
    bool recording = false;
    PassStateCache* cache = nullptr;
    // A state override is not part of the cache key, so such a call must neither use nor leave a
    // recording.
    if (stateOverride == nullptr && allowCache && !context.graphicsJobs)
    {
        cache = &GetPassStateCache(pass);
        if (CachedPassState* hit = cache->Find(context.keywords.words))
        {
            hit->displayList->Call(context.properties);
            if (programsOut != nullptr)
                for (int k = 0; k < kPassProgramSlotCount; ++k)
                    programsOut[k] = hit->programs[k];
            // The replay reports no channel mask, so it is taken from the remembered vertex
            // program, with -1 when there is none.
            const ShaderSubProgram* vertex = hit->programs[kPassProgramVertex];
            return vertex != nullptr ? vertex->GetChannelMask() : -1;
        }
        // BeginRecording stays last in the condition, so that no recording is opened for a pass
        // that then skips EndRecording. If the device declines, the pass is simply applied.
        recording = pass->GetKind() != kShaderPassGrab && !pass->m_State.IsDynamic() && device.BeginRecording();
    }

    ShaderSubProgram* programs[kPassProgramSlotCount] = {};
    const int32_t result = pass->ApplyPass(m_StateKey, &m_Properties, context, shader, grabTextures, programs, stateOverride);
    if (programsOut != nullptr)
        for (int k = 0; k < kPassProgramSlotCount; ++k)
            programsOut[k] = programs[k];
    if (!recording)
        return result;
    CachedPassState entry;
    // When no list comes out, the pass has still been applied; only the caching is dropped.
    if (!device.EndRecording(&entry.displayList, context.properties) || entry.displayList == nullptr)
        return result;
    std::memcpy(entry.key, context.keywords.words, sizeof(entry.key));
    for (int k = 0; k < kPassProgramSlotCount; ++k)
        entry.programs[k] = programs[k];
    cache->Insert(entry);
    return result;
}

int32_t SharedMaterialData::ApplyPassWithKeywords(ShaderPassContext& context, Shader* shader, ShaderPass* pass, int32_t passIndex, bool allowCache,
                                                  GrabPassSheetMap* grabTextures, ShaderSubProgram** programsOut, const RenderStateOverride* stateOverride)
{
    // The merged set is also what ApplyPass uses as the cache key: context bits 01 and material
    // bits 10 look up 11. The saved copy then keeps the material's bits from reaching the next one
    // applied.
    const ShaderKeywordSet saved = context.keywords;
    for (int w = 0; w < 4; ++w)
        context.keywords.words[w] |= m_Keywords[w];
    const int32_t result = ApplyPass(context, shader, pass, passIndex, allowCache, grabTextures, programsOut, stateOverride);
    context.keywords = saved;
    return result;
}
