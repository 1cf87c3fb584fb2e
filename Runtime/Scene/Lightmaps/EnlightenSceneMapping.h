#pragma once
// The table, stored with a scene's lightmap settings, that ties renderers and terrains to their
// realtime-GI systems, systems to their atlases, and lists the probe sets. Changed only on the
// main thread; queries must not overlap a change.
//
// Every index field of data read from a file is checked after the read (IsConsistent); a table
// that fails is emptied by its owner, so that merges, removals and queries may rely on them.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Scene/Lightmaps/SceneIndexRange.h"
#include "Runtime/Transfer/InstanceID.h"

struct EnlightenRendererInformation
{
    InstanceID renderer = 0;  // a renderer or a terrain
    Vector4f dynamicLightmapSTInSystem = {1.0f, 1.0f, 0.0f, 0.0f};
    int32_t systemId = 0;
    Hash128 instanceHash = {};
    DECLARE_SERIALIZE(EnlightenRendererInformation)
};

struct EnlightenSystemInformation
{
    uint32_t rendererIndex = 0;
    uint32_t rendererSize = 0;
    int32_t atlasIndex = 0;
    int32_t atlasOffsetX = 0;
    int32_t atlasOffsetY = 0;
    Hash128 inputSystemHash = {};
    Hash128 radiositySystemHash = {};
    DECLARE_SERIALIZE_NO_PPTR(EnlightenSystemInformation)
};

struct EnlightenSystemAtlasInformation
{
    int32_t atlasSize = 0;
    Hash128 atlasHash = {};
    int32_t firstSystemId = 0;
    DECLARE_SERIALIZE_NO_PPTR(EnlightenSystemAtlasInformation)
};

struct EnlightenTerrainChunksInformation
{
    int32_t firstSystemId = 0;
    int32_t numChunksInX = 0;
    int32_t numChunksInY = 0;
    DECLARE_SERIALIZE_NO_PPTR(EnlightenTerrainChunksInformation)
};

struct RendererLookupEntry
{
    InstanceID renderer;
    int32_t index;
};

class EnlightenSceneMapping
{
public:
    EnlightenSceneMapping();
    EnlightenSceneMapping(const EnlightenSceneMapping& other);
    EnlightenSceneMapping& operator=(const EnlightenSceneMapping& other);

    dynamic_array<EnlightenRendererInformation>& GetRenderers() { return m_Renderers; }
    dynamic_array<EnlightenSystemInformation>& GetSystems() { return m_Systems; }
    dynamic_array<EnlightenSystemAtlasInformation>& GetSystemAtlases() { return m_SystemAtlases; }
    dynamic_array<EnlightenTerrainChunksInformation>& GetTerrainChunks() { return m_TerrainChunks; }
    dynamic_array<Hash128>& GetProbesets() { return m_Probesets; }
    const dynamic_array<EnlightenRendererInformation>& GetRenderers() const { return m_Renderers; }
    const dynamic_array<EnlightenSystemInformation>& GetSystems() const { return m_Systems; }
    const dynamic_array<EnlightenSystemAtlasInformation>& GetSystemAtlases() const { return m_SystemAtlases; }
    const dynamic_array<Hash128>& GetProbesets() const { return m_Probesets; }
    const SceneIndexRangeList& GetSceneRanges() const { return m_SceneRanges; }
    const dynamic_array<RendererLookupEntry>& GetRendererLookup() const { return m_RendererLookup; }

    // Empties every array, the ranges and the lookup.
    void Clear();
    // Whether every index and range points inside the arrays of this table (checked in 64 bits),
    // the renderers are the systems' runs in system order, each naming its system, and the
    // atlases are exactly those the systems use.
    bool IsConsistent() const;
    // One entry per distinct renderer id, ascending, naming its first record.
    void RebuildRendererIndex();

    void ResetSceneRanges(int32_t sceneHandle);
    // Appends another scene's table with its cross-indices offset and records its system range.
    void AppendSceneMapping(int32_t sceneHandle, const EnlightenSceneMapping& other);
    // Removes one scene's systems and what hangs on them; answers the atlas remap word, or
    // kNoIndexRemap when the removed range was the last one.
    uint64_t RemoveSceneRange(int32_t rangeIndex);
    int32_t FindSceneRange(int32_t sceneHandle) const { return FindRange(m_SceneRanges, sceneHandle); }

    const EnlightenRendererInformation* FindRendererInformation(InstanceID renderer) const;
    Hash128 GetInputSystemHashOfRenderer(InstanceID renderer) const;
    int32_t FindSystemIndex(const Hash128& inputSystemHash) const;
    const EnlightenSystemAtlasInformation* GetSystemAtlas(const EnlightenSystemInformation* system) const;
    bool FindTerrainChunks(InstanceID terrain, int32_t& firstSystem, int32_t* chunksX, int32_t* chunksY) const;
    bool GetTerrainChunkScaleOffset(InstanceID terrain, const Hash128& inputSystemHash, Vector4f& scaleOffset) const;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    static const char* GetTypeString() { return "EnlightenSceneMapping"; }

private:
    bool TerrainMatches(const EnlightenTerrainChunksInformation& chunks, InstanceID terrain) const;

    dynamic_array<EnlightenRendererInformation> m_Renderers;
    dynamic_array<EnlightenSystemInformation> m_Systems;
    dynamic_array<Hash128> m_Probesets;
    SceneIndexRangeList m_SceneRanges;
    dynamic_array<EnlightenSystemAtlasInformation> m_SystemAtlases;
    dynamic_array<EnlightenTerrainChunksInformation> m_TerrainChunks;
    dynamic_array<RendererLookupEntry> m_RendererLookup;
};

