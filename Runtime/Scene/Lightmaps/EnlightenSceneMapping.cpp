/*
 * Keeps the tables that refer to each other by index: renderers to systems, systems to renderer
 * runs and atlases, atlases and terrain chunks to their first system. A scene's table is merged by
 * appending its records and shifting their indices by the old array sizes, and cut out by erasing
 * its records and shifting those behind it down. Both changes end by rebuilding the sorted lookup
 * that the renderer queries search. The index arithmetic relies on a table that passes
 * IsConsistent, since removals and queries do not check the stored indices again.
 */
#include "Runtime/Scene/Lightmaps/EnlightenSceneMapping.h"
#include <algorithm>
#include <cstdint>
#include <cstring>

namespace
{
// Copies as plain bytes after growing the storage to exactly the needed size when it is short.
template<class T>
void CopyRecords(dynamic_array<T>& to, const dynamic_array<T>& from)
{
    if (to.capacity() < from.size())
        to.reserve(from.size());
    to.resize_uninitialized(from.size());
    // memcpy may not be given a null pointer even for zero bytes, so an empty source is skipped.
    if (!from.empty())
        memcpy(to.data(), from.data(), from.size() * sizeof(T));
}

// The two arrays must be different objects: growing the one being walked would invalidate the
// loop. A mapping therefore cannot be appended to itself.
template<class T>
void AppendRecords(dynamic_array<T>& to, const dynamic_array<T>& from)
{
    for (const T& record : from)
        to.push_back(record);
}

bool IndexInside(int64_t index, size_t count) { return index >= 0 && index < int64_t(count); }
}

EnlightenSceneMapping::EnlightenSceneMapping() = default;

EnlightenSceneMapping::EnlightenSceneMapping(const EnlightenSceneMapping& other) { *this = other; }

EnlightenSceneMapping& EnlightenSceneMapping::operator=(const EnlightenSceneMapping& other)
{
    // Copying onto itself would hand memcpy the same buffer as source and target.
    if (this == &other)
        return *this;
    CopyRecords(m_Renderers, other.m_Renderers);
    CopyRecords(m_Systems, other.m_Systems);
    CopyRecords(m_Probesets, other.m_Probesets);
    CopyRecords(m_SceneRanges, other.m_SceneRanges);
    CopyRecords(m_SystemAtlases, other.m_SystemAtlases);
    CopyRecords(m_TerrainChunks, other.m_TerrainChunks);
    // The lookup holds indices, not pointers, so it stays valid in the copy without a rebuild.
    CopyRecords(m_RendererLookup, other.m_RendererLookup);
    return *this;
}

// The ranges and the lookup must go together with the records, because entries left behind would
// index emptied arrays.
void EnlightenSceneMapping::Clear()
{
    m_Renderers.clear_dealloc();
    m_Systems.clear_dealloc();
    m_Probesets.clear_dealloc();
    m_SceneRanges.clear_dealloc();
    m_SystemAtlases.clear_dealloc();
    m_TerrainChunks.clear_dealloc();
    m_RendererLookup.clear_dealloc();
}

// For example, two systems with 2 and 1 renderers must start at 0 and 2, and the three renderers
// must name systems 0, 0 and 1. A table without systems passes only if it has no renderers and no
// atlases either.
bool EnlightenSceneMapping::IsConsistent() const
{
    // The renderers are the systems' runs, one after the other in system order, each naming its
    // own system; the atlases are the ones the systems use. Removing a scene cuts out its runs
    // and atlases and moves everything behind them down: a record outside them would be moved
    // to an index before its arrays.
    uint64_t runStart = 0;
    int32_t lowestAtlas = INT32_MAX, highestAtlas = -1;
    for (size_t k = 0; k < m_Systems.size(); ++k)
    {
        const EnlightenSystemInformation& system = m_Systems[k];
        // Added in 64 bits, so that a huge start and size cannot wrap round to a small end.
        const uint64_t runEnd = uint64_t(system.rendererIndex) + uint64_t(system.rendererSize);
        if (system.rendererIndex != runStart || runEnd > m_Renderers.size() || !IndexInside(system.atlasIndex, m_SystemAtlases.size()))
            return false;
        for (uint64_t i = runStart; i < runEnd; ++i)
            if (m_Renderers[size_t(i)].systemId != int32_t(k))
                return false;
        lowestAtlas = std::min(lowestAtlas, system.atlasIndex);
        highestAtlas = std::max(highestAtlas, system.atlasIndex);
        runStart = runEnd;
    }
    // Renderers left over behind the last run belong to no system.
    if (runStart != m_Renderers.size())
        return false;
    if (!m_Systems.empty() && (lowestAtlas != 0 || uint64_t(highestAtlas) + 1 != m_SystemAtlases.size()))
        return false;
    for (const EnlightenSystemAtlasInformation& a : m_SystemAtlases)
        if (!IndexInside(a.firstSystemId, m_Systems.size()))
            return false;
    for (const EnlightenTerrainChunksInformation& t : m_TerrainChunks)
    {
        if (t.firstSystemId < 0 || t.numChunksInX < 0 || t.numChunksInY < 0)
            return false;
        // Both factors are below 2^31, so the product and the sum fit in 64 bits. Passing this
        // also keeps the 32-bit products in the terrain queries within the number of systems. An
        // entry with no chunks may name the index just past the last system.
        if (int64_t(t.firstSystemId) + int64_t(t.numChunksInX) * int64_t(t.numChunksInY) > int64_t(m_Systems.size()))
            return false;
    }
    return true;
}

// Renderer ids 9, 4, 9 sort to (4, 1), (9, 0), (9, 2) and end as (4, 1), (9, 0). Must run after
// any change to the renderer records, or lookups answer from old positions.
void EnlightenSceneMapping::RebuildRendererIndex()
{
    m_RendererLookup.clear();
    m_RendererLookup.reserve(m_Renderers.size());
    for (size_t i = 0; i < m_Renderers.size(); ++i)
        m_RendererLookup.push_back(RendererLookupEntry{m_Renderers[i].renderer, int32_t(i)});
    std::stable_sort(m_RendererLookup.begin(), m_RendererLookup.end(),
        [](const RendererLookupEntry& a, const RendererLookupEntry& b) { return a.renderer < b.renderer; });
    // The earliest record of a renderer wins: stable order keeps it first among equals.
    auto end = std::unique(m_RendererLookup.begin(), m_RendererLookup.end(),
        [](const RendererLookupEntry& a, const RendererLookupEntry& b) { return a.renderer == b.renderer; });
    m_RendererLookup.resize_uninitialized(size_t(end - m_RendererLookup.begin()));
}

// Attributes all systems now in the table to one scene and drops the earlier ranges.
void EnlightenSceneMapping::ResetSceneRanges(int32_t sceneHandle)
{
    m_SceneRanges.clear();
    ResetRangeList(sceneHandle, int32_t(m_Systems.size()), m_SceneRanges);
}

void EnlightenSceneMapping::AppendSceneMapping(int32_t sceneHandle, const EnlightenSceneMapping& other)
{
    // The sizes before the append serve twice: as the place where the new records begin and as the
    // offset for their indices. With 5 renderers, 3 systems and 2 atlases present, an appended
    // system with renderer index 0 and atlas index 1 becomes system 3 with 5 and 3.
    const size_t r = m_Renderers.size(), s = m_Systems.size(), a = m_SystemAtlases.size(), t = m_TerrainChunks.size();
    AppendRange(sceneHandle, int32_t(s), int32_t(other.m_Systems.size()), m_SceneRanges);
    AppendRecords(m_Renderers, other.m_Renderers);
    AppendRecords(m_Systems, other.m_Systems);
    AppendRecords(m_SystemAtlases, other.m_SystemAtlases);
    AppendRecords(m_TerrainChunks, other.m_TerrainChunks);
    for (size_t i = r; i < m_Renderers.size(); ++i)
        m_Renderers[i].systemId += int32_t(s);
    for (size_t i = s; i < m_Systems.size(); ++i)
    {
        m_Systems[i].rendererIndex += uint32_t(r);
        m_Systems[i].atlasIndex += int32_t(a);
    }
    for (size_t i = a; i < m_SystemAtlases.size(); ++i)
        m_SystemAtlases[i].firstSystemId += int32_t(s);
    for (size_t i = t; i < m_TerrainChunks.size(); ++i)
        m_TerrainChunks[i].firstSystemId += int32_t(s);
    RebuildRendererIndex();
}

// Relies on a scene's systems, renderers and atlases each lying in one unbroken stretch. An index
// outside the list changes nothing and gives the same answer as a removal that needs no remap.
uint64_t EnlightenSceneMapping::RemoveSceneRange(int32_t rangeIndex)
{
    if (!IndexInside(rangeIndex, m_SceneRanges.size()))
        return kNoIndexRemap;
    const SceneIndexRange range = m_SceneRanges[size_t(rangeIndex)];
    const bool wasLast = size_t(rangeIndex) + 1 == m_SceneRanges.size();
    // An empty range owns no records, and the last-system lookup below would land before its
    // start; only the list entry goes.
    if (range.count <= 0)
    {
        m_SceneRanges.erase(m_SceneRanges.begin() + rangeIndex);
        return kNoIndexRemap;
    }
    const size_t first = size_t(range.first), count = size_t(range.count);
    const EnlightenSystemInformation& firstSystem = m_Systems[first];
    const EnlightenSystemInformation& lastSystem = m_Systems[first + count - 1];
    // Runs follow each other, so the scene's renderers reach from its first system's start to its
    // last system's end: runs (2, size 3) and (5, size 1) give start 2 and count 4. This must be
    // worked out before the erases, as both references point into the systems array.
    const size_t r0 = firstSystem.rendererIndex;
    const size_t rendererCount = size_t(lastSystem.rendererIndex) + lastSystem.rendererSize - r0;
    // Starts from an inverted span, so the first system sets both ends. Systems may share an
    // atlas, hence the search for the lowest and highest index.
    int32_t a0 = int32_t(m_SystemAtlases.size()), a1 = 0;
    for (size_t i = first; i < first + count; ++i)
    {
        a0 = std::min(a0, m_Systems[i].atlasIndex);
        a1 = std::max(a1, m_Systems[i].atlasIndex);
    }
    const int32_t atlasCount = a1 - a0 + 1;

    m_Renderers.erase(m_Renderers.begin() + r0, m_Renderers.begin() + r0 + rendererCount);
    m_Systems.erase(m_Systems.begin() + first, m_Systems.begin() + first + count);
    m_SceneRanges.erase(m_SceneRanges.begin() + rangeIndex);
    m_SystemAtlases.erase(m_SystemAtlases.begin() + a0, m_SystemAtlases.begin() + a1 + 1);

    // After the erase, everything from the cut onwards is a record that lay behind the scene, so
    // the loops need no further test.
    for (size_t i = r0; i < m_Renderers.size(); ++i)
        m_Renderers[i].systemId -= int32_t(count);
    for (size_t i = first; i < m_Systems.size(); ++i)
    {
        m_Systems[i].rendererIndex -= uint32_t(rendererCount);
        m_Systems[i].atlasIndex -= atlasCount;
    }
    // Later list entries must cover later systems, as they do when scenes are only ever appended
    // behind one another.
    for (size_t i = size_t(rangeIndex); i < m_SceneRanges.size(); ++i)
        m_SceneRanges[i].first -= int32_t(count);
    for (size_t i = size_t(a0); i < m_SystemAtlases.size(); ++i)
        m_SystemAtlases[i].firstSystemId -= int32_t(count);
    // Terrain entries are compared one by one, so their order does not matter. After an erase the
    // next entry slides into the same place, so the index stays.
    for (size_t i = 0; i < m_TerrainChunks.size();)
    {
        EnlightenTerrainChunksInformation& chunks = m_TerrainChunks[i];
        if (chunks.firstSystemId >= int32_t(first) && chunks.firstSystemId < int32_t(first + count))
        {
            m_TerrainChunks.erase(m_TerrainChunks.begin() + i);
            continue;
        }
        if (chunks.firstSystemId >= int32_t(first + count))
            chunks.firstSystemId -= int32_t(count);
        ++i;
    }
    RebuildRendererIndex();
    // With atlases 2 and 3 removed, the word is made from 4 and -2: indices from 4 on drop by 2.
    // Behind the last range there is nothing to move.
    return wasLast ? kNoIndexRemap : MakeIndexRemap(uint32_t(a1 + 1), -atlasCount);
}

// The pointer goes straight into the renderer array, so it must not be kept across a change to the
// table.
const EnlightenRendererInformation* EnlightenSceneMapping::FindRendererInformation(InstanceID renderer) const
{
    auto it = std::lower_bound(m_RendererLookup.begin(), m_RendererLookup.end(), renderer,
        [](const RendererLookupEntry& e, InstanceID id) { return e.renderer < id; });
    if (it == m_RendererLookup.end() || it->renderer != renderer)
        return nullptr;
    return &m_Renderers[size_t(it->index)];
}

// An unknown renderer gives a default hash, not an error.
Hash128 EnlightenSceneMapping::GetInputSystemHashOfRenderer(InstanceID renderer) const
{
    const EnlightenRendererInformation* info = FindRendererInformation(renderer);
    return info != nullptr ? m_Systems[size_t(info->systemId)].inputSystemHash : Hash128{};
}

// Linear search; when systems share a hash, the lowest index wins.
int32_t EnlightenSceneMapping::FindSystemIndex(const Hash128& inputSystemHash) const
{
    for (size_t i = 0; i < m_Systems.size(); ++i)
        if (m_Systems[i].inputSystemHash == inputSystemHash)
            return int32_t(i);
    return -1;
}

// Passes null through, so a failed system lookup can be handed in directly.
const EnlightenSystemAtlasInformation* EnlightenSceneMapping::GetSystemAtlas(const EnlightenSystemInformation* system) const
{
    return system != nullptr ? &m_SystemAtlases[size_t(system->atlasIndex)] : nullptr;
}

// A terrain is recognised by the first renderer record of its first system. The size test comes
// first because an empty run may start at the very end of the renderer array.
bool EnlightenSceneMapping::TerrainMatches(const EnlightenTerrainChunksInformation& chunks, InstanceID terrain) const
{
    const EnlightenSystemInformation& system = m_Systems[size_t(chunks.firstSystemId)];
    return system.rendererSize > 0 && m_Renderers[system.rendererIndex].renderer == terrain;
}

bool EnlightenSceneMapping::FindTerrainChunks(InstanceID terrain, int32_t& firstSystem, int32_t* chunksX, int32_t* chunksY) const
{
    for (const EnlightenTerrainChunksInformation& chunks : m_TerrainChunks)
    {
        // The chunk count must be tested before TerrainMatches, which reads the first system: an
        // entry without chunks may name one past the end.
        if (chunks.numChunksInX * chunks.numChunksInY == 0 || !TerrainMatches(chunks, terrain))
            continue;
        // The outputs are written only on a match; the two chunk counts are optional.
        firstSystem = chunks.firstSystemId;
        if (chunksX != nullptr)
            *chunksX = chunks.numChunksInX;
        if (chunksY != nullptr)
            *chunksY = chunks.numChunksInY;
        return true;
    }
    return false;
}

bool EnlightenSceneMapping::GetTerrainChunkScaleOffset(InstanceID terrain, const Hash128& inputSystemHash, Vector4f& scaleOffset) const
{
    for (const EnlightenTerrainChunksInformation& chunks : m_TerrainChunks)
    {
        const int32_t total = chunks.numChunksInX * chunks.numChunksInY;
        if (total == 0 || !TerrainMatches(chunks, terrain))
            continue;
        // Chunks occupy consecutive systems, row by row along X. If no chunk of this entry has the
        // hash, later entries for the same terrain are still tried.
        for (int32_t j = 0; j < total; ++j)
        {
            if (!(m_Systems[size_t(chunks.firstSystemId + j)].inputSystemHash == inputSystemHash))
                continue;
            const float x = float(chunks.numChunksInX), y = float(chunks.numChunksInY);
            // In a grid of 4 by 2, chunk 6 is column 2 of row 1: scale 0.25 and 0.5, offset 0.5
            // and 0.5.
            scaleOffset = Vector4f{1.0f / x, 1.0f / y, float(j % chunks.numChunksInX) / x, float(j / chunks.numChunksInX) / y};
            return true;
        }
    }
    return false;
}
