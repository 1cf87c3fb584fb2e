/*
 * Stores and edits density bytes for detail layers in a square grid of patches, checks that data
 * after a read, and defines how it, the detail prototypes and the tree lists are stored.
 * GetSupportedLayers, GetLayer and SetLayer split a rectangle of cells into patch-local pieces
 * with RectangleWalk. A patch keeps two parallel arrays, layer indices and density blocks, which
 * AddLayerIndex and RemoveLayerIndex change together. SetDetailResolution, or a read followed by
 * CheckConsistency, has to supply a grid before layers can be read or written. SetLayer marks
 * changed patches, tells the terrain's users and then clears the marks.
 */
#include "Modules/Terrain/Data/DetailDatabase.h"
#include <algorithm>
#include <vector>
#include "Modules/Terrain/Data/TerrainData.h"
#include "Modules/Terrain/Data/TreeDatabase.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Transfer/Transfer.h"
#include "Runtime/Transfer/TransferFwd.h"

namespace
{
const char* const kZeroResolution = "Terrain has zero detail resolution";

// Takes 64-bit input so that callers can clamp sums that would overflow 32 bits.
int32_t Clamp(int64_t value, int64_t lo, int64_t hi)
{
    return int32_t(value < lo ? lo : (value > hi ? hi : value));
}

// The values of a set as one ascending list, each once.
std::vector<int32_t> Distinct(std::vector<int32_t> values)
{
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

// A count of zero is valid and means no grid. The product is taken in 64 bits so that a huge count
// cannot wrap into range: with 8 samples a patch, 506 patches give 4048 and pass, 507 fail.
bool ValidResolution(int32_t patchCount, int32_t patchSamples)
{
    return patchCount >= 0 && patchSamples >= kMinDetailPatchSamples && patchSamples <= kMaxDetailPatchSamples &&
           int64_t(patchCount) * patchSamples <= kMaxDetailResolution;
}

// An empty rectangle is valid even with a null buffer. The signs are tested first, since a
// negative side cast to uint64_t would become huge.
bool ValidBuffer(int32_t width, int32_t height, const void* buffer, size_t count)
{
    if (width < 0 || height < 0)
        return false;
    const uint64_t needed = uint64_t(width) * uint64_t(height);
    return needed <= count && (buffer != nullptr || needed == 0);
}
} // namespace

// The patches a rectangle of detail cells touches, each with the part of the rectangle inside it.
struct DetailDatabase::RectangleWalk
{
    int32_t xBase, yBase, width, height, samples, count;

    template<class Visit>
    void ForEach(Visit visit) const
    {
        // The last patch comes from the rectangle's exclusive end, added in 64 bits so that it
        // cannot overflow. With 8 samples, xBase 6 and width 6, firstX is 0 and lastX is 12 / 8 =
        // 1.
        const int32_t firstX = Clamp(xBase / samples, 0, count - 1), lastX = Clamp((int64_t(xBase) + width) / samples, 0, count - 1);
        const int32_t firstY = Clamp(yBase / samples, 0, count - 1), lastY = Clamp((int64_t(yBase) + height) / samples, 0, count - 1);
        for (int32_t py = firstY; py <= lastY; ++py)
            for (int32_t px = firstX; px <= lastX; ++px)
            {
                const int32_t x0 = Clamp(int64_t(xBase) - int64_t(px) * samples, 0, samples - 1);
                const int32_t x1 = Clamp(int64_t(xBase) + width - int64_t(px) * samples, 0, samples);
                const int32_t y0 = Clamp(int64_t(yBase) - int64_t(py) * samples, 0, samples - 1);
                const int32_t y1 = Clamp(int64_t(yBase) + height - int64_t(py) * samples, 0, samples);
                // An end that falls on a patch border also selects the patch after it: with 8
                // samples, xBase 0 and width 8 give lastX 1, where x1 is 0, so that patch is
                // skipped.
                if (x0 >= x1 || y0 >= y1)
                    continue;
                visit(px, py, x0, x1, y0, y1);
            }
    }
    // The buffer element of local cell (lx, ly) of patch (px, py).
    size_t Element(int32_t px, int32_t py, int32_t lx, int32_t ly) const
    {
        // Patch-local cells become map cells and then offsets from the rectangle's corner, with
        // rows width apart. With 8 samples and xBase 6, cell 2 of patch 1 is map cell 10 and so
        // column 4.
        return size_t(int64_t(px) * samples + lx - xBase) + size_t(width) * size_t(int64_t(py) * samples + ly - yBase);
    }
};

// There is no grid yet: with a patch count of zero GetLayer and SetLayer fail until a resolution
// is set or read. The sample count starts at the permitted minimum.
DetailDatabase::DetailDatabase(TerrainData* owner, TreeDatabase* trees)
    : m_IsPrototypesDirty(true),
      m_Patches(kMemTerrain),
      m_DetailPrototypes(kMemTerrain),
      m_TerrainData(owner),
      m_TreeDatabase(trees),
      m_PatchCount(0),
      m_PatchSamples(8),
      m_RandomRotations(kMemTerrain),
      m_AtlasTexture(nullptr),
      m_AtlasTextureID(0),
      m_Random{0u, 1u, 1812433254u, 1900727103u},
      m_PreloadTextureAtlasData(kMemTerrain),
      m_PreloadAtlasRects(nullptr)
{
}

DetailDatabase::~DetailDatabase()
{
    TOVAN_FREE(kMemTerrain, m_PreloadAtlasRects);
}

int32_t DetailDatabase::OwnerInstanceID() const
{
    return m_TerrainData != nullptr ? m_TerrainData->GetInstanceID() : 0;
}

void DetailDatabase::Notify(uint32_t flags)
{
    if (m_TerrainData != nullptr)
        m_TerrainData->NotifyUsers(flags);
}

bool DetailDatabase::SetDetailResolution(int32_t patchCount, int32_t patchSamples)
{
    if (!ValidResolution(patchCount, patchSamples))
    {
        ErrorStringObjectFormat(OwnerInstanceID(), "Detail resolution of %d patches of %d samples is outside %d samples a side with %d to %d a patch.",
                                patchCount, patchSamples, kMaxDetailResolution, kMinDetailPatchSamples, kMaxDetailPatchSamples);
        return false;
    }
    m_PatchCount = patchCount;
    m_PatchSamples = patchSamples;
    m_Patches.clear_dealloc();
    m_Patches.resize_initialized(size_t(patchCount) * size_t(patchCount));
    return true;
}

// Looks at whole patches, not cells: a layer is listed when a touched patch stores it, even if its
// density inside the rectangle is zero. A null out lets a caller learn the count first.
int32_t DetailDatabase::GetSupportedLayers(int32_t xBase, int32_t yBase, int32_t width, int32_t height, int32_t* out) const
{
    if (m_PatchCount < 1)
    {
        ErrorString(kZeroResolution);
        return 0;
    }
    if (width < 0 || height < 0)
        return 0;
    const size_t prototypes = m_DetailPrototypes.size();
    std::vector<bool> present(prototypes, false);
    const RectangleWalk walk{xBase, yBase, width, height, m_PatchSamples, m_PatchCount};
    walk.ForEach([&](int32_t px, int32_t py, int32_t, int32_t, int32_t, int32_t) {
        for (uint8_t layer : m_Patches[size_t(px) + size_t(py) * size_t(m_PatchCount)].layerIndices)
            if (layer < prototypes)
                present[layer] = true;
    });
    int32_t count = 0;
    for (size_t layer = 0; layer < prototypes; ++layer)
        if (present[layer])
        {
            if (out != nullptr)
                out[count] = int32_t(layer);
            ++count;
        }
    return count;
}

// A layer that no touched patch stores is no error. Nothing is written for it, so a caller that
// needs zeros fills the buffer beforehand.
bool DetailDatabase::GetLayer(int32_t xBase, int32_t yBase, int32_t width, int32_t height, int32_t layer, int32_t* out, size_t outCount) const
{
    if (m_PatchCount <= 0)
    {
        ErrorString(kZeroResolution);
        return false;
    }
    if (!ValidBuffer(width, height, out, outCount))
    {
        ErrorString("Detail layer rectangle has a negative size or a buffer shorter than it.");
        return false;
    }
    const int32_t samples = m_PatchSamples;
    const RectangleWalk walk{xBase, yBase, width, height, samples, m_PatchCount};
    walk.ForEach([&](int32_t px, int32_t py, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
        const DetailPatch& patch = m_Patches[size_t(px) + size_t(py) * size_t(m_PatchCount)];
        for (size_t k = 0; k < patch.layerIndices.size(); ++k)
        {
            if (patch.layerIndices[k] != layer)
                continue;
            // Block k belongs to index k, so its bytes start at k × samples²; with 8 samples the
            // third block starts at byte 128.
            const uint8_t* block = patch.numberOfObjects.data() + k * size_t(samples) * size_t(samples);
            for (int32_t ly = y0; ly < y1; ++ly)
                for (int32_t lx = x0; lx < x1; ++lx)
                    out[walk.Element(px, py, lx, ly)] = block[size_t(lx) + size_t(samples) * size_t(ly)];
        }
    });
    return true;
}

// Returns the position of the layer's block, adding a zeroed one at the end if the patch has none.
// Growing numberOfObjects can move its storage, so pointers into it must be taken after this call.
int32_t DetailDatabase::AddLayerIndex(int32_t layer, DetailPatch& patch)
{
    for (size_t k = 0; k < patch.layerIndices.size(); ++k)
        if (patch.layerIndices[k] == layer)
            return int32_t(k);
    patch.layerIndices.push_back(uint8_t(layer));
    const size_t block = size_t(m_PatchSamples) * size_t(m_PatchSamples);
    patch.numberOfObjects.resize_initialized(patch.numberOfObjects.size() + block, 0);
    return int32_t(patch.layerIndices.size() - 1);
}

// Both arrays lose the same position, so later layers move down by one and block positions a
// caller still holds are stale.
void DetailDatabase::RemoveLayerIndex(int32_t blockIndex, DetailPatch& patch)
{
    const size_t block = size_t(m_PatchSamples) * size_t(m_PatchSamples);
    if (block != 0)
        patch.numberOfObjects.erase(patch.numberOfObjects.begin() + size_t(blockIndex) * block, patch.numberOfObjects.begin() + size_t(blockIndex + 1) * block);
    patch.layerIndices.erase(patch.layerIndices.begin() + blockIndex);
}

// Replaces densities rather than adding to them. A touched patch first gets a block for the layer
// and loses it again if the block ends up all zero, so writing zeros to a patch without the layer
// leaves it unchanged.
bool DetailDatabase::SetLayer(int32_t xBase, int32_t yBase, int32_t width, int32_t height, int32_t layer, const int32_t* values, size_t valueCount)
{
    if (layer < 0 || size_t(layer) >= m_DetailPrototypes.size())
    {
        ErrorString("Detail index out of bounds in DetailDatabase.SetLayers");
        return false;
    }
    if (m_PatchCount <= 0)
    {
        ErrorString(kZeroResolution);
        return false;
    }
    if (!ValidBuffer(width, height, values, valueCount))
    {
        ErrorString("Detail layer rectangle has a negative size or a buffer shorter than it.");
        return false;
    }
    const int32_t samples = m_PatchSamples;
    const size_t blockSize = size_t(samples) * size_t(samples);
    const RectangleWalk walk{xBase, yBase, width, height, samples, m_PatchCount};
    walk.ForEach([&](int32_t px, int32_t py, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
        DetailPatch& patch = m_Patches[size_t(px) + size_t(py) * size_t(m_PatchCount)];
        const int32_t k = AddLayerIndex(layer, patch);
        uint8_t* block = patch.numberOfObjects.data() + size_t(k) * blockSize;
        for (int32_t ly = y0; ly < y1; ++ly)
            for (int32_t lx = x0; lx < x1; ++lx)
            {
                const uint8_t value = uint8_t(std::clamp(values[walk.Element(px, py, lx, ly)], 0, 255));
                uint8_t& stored = block[size_t(lx) + size_t(samples) * size_t(ly)];
                if (stored != value)
                {
                    stored = value;
                    patch.dirty = true;
                }
            }
        uint64_t sum = 0;
        for (size_t i = 0; i < blockSize; ++i)
            sum += block[i];
        // A patch never keeps an all-zero block, also one this call added.
        if (blockSize < 1 || sum == 0)
            RemoveLayerIndex(k, patch);
    });
    // The dirty marks must still stand while the users are told, as they show which patches
    // changed; clearing them first would hide the edit.
    Notify(kTerrainChangedDetailLayers);
    ResetDirtyDetails();
    return true;
}

// The checks build on each other: the grid is made to match the resolution, then each patch's
// blocks its layer list, then the layers the prototypes. The last step erases blocks by position
// and needs their sizes to be right.
void DetailDatabase::CheckConsistency()
{
    // The grid and each patch's bytes must fit the resolution, or the renderers would read past
    // them: data that does not is dropped.
    bool dropped = false;
    if (!ValidResolution(m_PatchCount, m_PatchSamples) || m_Patches.size() != size_t(m_PatchCount) * size_t(m_PatchCount))
    {
        dropped = !m_Patches.empty() || m_PatchCount != 0;
        // The sample count is clamped first because the next line divides by it. A stored 0
        // becomes 8, which allows up to 4048 / 8 = 506 patches a side.
        m_PatchSamples = std::clamp(m_PatchSamples, kMinDetailPatchSamples, kMaxDetailPatchSamples);
        m_PatchCount = std::clamp(m_PatchCount, 0, kMaxDetailResolution / m_PatchSamples);
        m_Patches.clear_dealloc();
        m_Patches.resize_initialized(size_t(m_PatchCount) * size_t(m_PatchCount));
    }
    const size_t blockSize = size_t(m_PatchSamples) * size_t(m_PatchSamples);
    for (DetailPatch& patch : m_Patches)
    {
        // A layer listed twice is rejected too: SetLayer would write only the first block, while
        // GetLayer would let the second overwrite it in the result.
        const bool repeated = Distinct(std::vector<int32_t>(patch.layerIndices.begin(), patch.layerIndices.end())).size() != patch.layerIndices.size();
        if (patch.numberOfObjects.size() != patch.layerIndices.size() * blockSize || repeated)
        {
            patch.layerIndices.clear_dealloc();
            patch.numberOfObjects.clear_dealloc();
            dropped = true;
        }
    }
    if (dropped)
        ErrorStringObject("Detail data does not fit its detail resolution; the detail patches that do not fit were emptied.", OwnerInstanceID());
    RemoveInvalidLayers();
}

void DetailDatabase::RemoveInvalidLayers()
{
    if (m_Patches.empty())
        return;
    const size_t prototypes = m_DetailPrototypes.size();
    std::vector<int32_t> removed;
    for (DetailPatch& patch : m_Patches)
        for (size_t k = 0; k < patch.layerIndices.size();)
        {
            // Removal moves the next index into position k, so k advances only past an index that
            // stays.
            if (patch.layerIndices[k] < prototypes)
            {
                ++k;
                continue;
            }
            removed.push_back(patch.layerIndices[k]);
            RemoveLayerIndex(int32_t(k), patch);
        }
    for (int32_t layer : Distinct(removed))
        ErrorStringObjectFormat(OwnerInstanceID(), "Detail removed: invalid detail layer %d", layer);
}

void DetailDatabase::ResetDirtyDetails()
{
    for (DetailPatch& patch : m_Patches)
        patch.dirty = false;
}

// SetLayer drops all-zero blocks, so a patch it has emptied holds no bytes. The coordinates are
// not checked and must lie within the patch count.
bool DetailDatabase::IsPatchEmpty(int32_t px, int32_t py) const
{
    return m_Patches[size_t(px) + size_t(py) * size_t(m_PatchCount)].numberOfObjects.empty();
}

bool DetailDatabase::IsPatchDirty(int32_t px, int32_t py) const
{
    return m_Patches[size_t(px) + size_t(py) * size_t(m_PatchCount)].dirty;
}

void DetailDatabase::SetDetailPrototypes(const dynamic_array<DetailPrototype>& prototypes)
{
    m_DetailPrototypes = prototypes;
    RefreshPrototypes();
    Notify(kTerrainChangedWholeData);
}

void DetailDatabase::RemoveDetailPrototype(int32_t)
{
    ErrorString("only implemented in editor");
}

// Clears the pointer, the id and the rectangles together, so a second call finds nothing to
// destroy.
void DetailDatabase::DestroyAtlas()
{
    if (m_AtlasTexture != nullptr)
    {
        // An atlas the loading thread made and no refresh finished has no instance id yet.
        if (m_AtlasTextureID != 0)
        {
            // A registered atlas may already be gone, so the pointer is not used; the lookup by id
            // finds it only while it lives.
            if (Object* live = FindObjectInIdMap(m_AtlasTextureID))
                DestroySingleObject(live);
        }
        else
            DeleteUnregisteredObject(m_AtlasTexture);
    }
    m_AtlasTexture = nullptr;
    m_AtlasTextureID = 0;
    TOVAN_FREE(kMemTerrain, m_PreloadAtlasRects);
    m_PreloadAtlasRects = nullptr;
}

// Field order and names form the stored layout. The byte arrays can have lengths that break
// alignment, so both carry the align flag.
template<class TransferFunction>
void DetailPatch::Transfer(TransferFunction& transfer)
{
    TRANSFER(bounds);
    TRANSFER_WITH_FLAGS(layerIndices, kAlignBytesFlag);
    TRANSFER_WITH_FLAGS(numberOfObjects, kAlignBytesFlag);
}

template<class TransferFunction>
void DetailPrototype::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(prototype);
    TRANSFER(prototypeTexture);
    TRANSFER(minWidth);
    TRANSFER(maxWidth);
    TRANSFER(minHeight);
    TRANSFER(maxHeight);
    TRANSFER(noiseSpread);
    TRANSFER(bendFactor);
    TRANSFER(healthyColor);
    TRANSFER(dryColor);
    TRANSFER(lightmapFactor);
    TRANSFER(renderMode);
    TRANSFER(usePrototypeMesh);
    // The first layout had no flag: a prototype object that exists meant its mesh.
    if (transfer.IsVersionSmallerOrEqual(1))
        usePrototypeMesh = DereferenceInstanceID(prototype.GetInstanceID()) != nullptr ? 1 : 0;
}

// The tree lists are stored inside the detail database's data, so the version tested here is the
// one DetailDatabase::Transfer sets before it calls.
template<class TransferFunction>
void TreeDatabase::TransferLists(TransferFunction& transfer)
{
    transfer.Transfer(m_Instances, "m_TreeInstances", kAlignBytesFlag);
    transfer.Transfer(m_Prototypes, "m_TreePrototypes", kAlignBytesFlag);
    if (transfer.IsVersionSmallerOrEqual(1))
        m_LegacyScale = true;
}

template<class TransferFunction>
void DetailDatabase::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER_WITH_FLAGS(m_Patches, kAlignBytesFlag);
    TRANSFER_WITH_FLAGS(m_DetailPrototypes, kAlignBytesFlag);
    TRANSFER(m_PatchCount);
    TRANSFER(m_PatchSamples);
    TRANSFER_WITH_FLAGS(m_RandomRotations, kAlignBytesFlag);
    // Stored under a name without the m_ prefix, so the name is passed by hand; changing it would
    // lose the tint of existing data.
    transfer.Transfer(m_WavingGrassTint, "WavingGrassTint");
    TRANSFER(m_WavingGrassStrength);
    TRANSFER(m_WavingGrassAmount);
    TRANSFER(m_WavingGrassSpeed);
    m_TreeDatabase->TransferLists(transfer);
    TRANSFER_WITH_FLAGS(m_PreloadTextureAtlasData, kAlignBytesFlag);
}

// The templates' bodies are in this source file, so each transfer kind has to be instantiated here
// for other sources to link.
#define TOVAN_DETAIL_TRANSFER_INSTANCE(Kind, ...)                  \
    template void DetailPatch::Transfer<Kind>(Kind & transfer);     \
    template void DetailPrototype::Transfer<Kind>(Kind & transfer); \
    template void DetailDatabase::Transfer<Kind>(Kind & transfer);
TOVAN_FOR_EACH_TRANSFER_KIND(TOVAN_DETAIL_TRANSFER_INSTANCE)
