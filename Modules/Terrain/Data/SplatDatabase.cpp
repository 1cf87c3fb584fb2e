/*
 * Keeps a terrain's texture layers with their weights and derives two maps from them: a base map
 * that blends the layer textures and a metallic map that blends one value per layer. Weights sit
 * four layers to a texture, so the number of alphamap textures follows the number of layers.
 * RecalculateBasemap sizes the two maps, builds a sampler per layer, opens the weights a row at a
 * time and writes the texels. The loading thread may run it first, and AwakeFromLoad then
 * registers the result on the main thread. Edits either rebuild at once or set m_Dirty for
 * RecalculateBasemapIfDirty.
 */
#include "Modules/Terrain/Data/SplatDatabase.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include "Modules/Terrain/Data/TerrainData.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/Transfer/Transfer.h"
#include "Runtime/Transfer/TransferFwd.h"

namespace
{
const int32_t kDefaultSplatResolution = 512;
const uint32_t kClampWrap = 1;
// A new first texture gives layer 0 full weight and later ones give their layers none, so freshly
// made alphamaps show the first layer alone.
const ColorRGBAf kFirstAlphaFill(1.0f, 0.0f, 0.0f, 0.0f);
const ColorRGBAf kOtherAlphaFill(0.0f, 0.0f, 0.0f, 0.0f);
// Tile sizes at or below this, and tile counts that are no number, count as one tile.
const double kSmallestTileSize = 1e-6;

size_t NeededAlphaTextures(size_t layers) { return (layers + 3) / 4; }

// Stored values are outside input: NaN (which clamping keeps) reads 0.
uint8_t ToByte(float value)
{
    if (!(value > 0.0f))
        return 0;
    // Rounds to nearest, so 0.5 gives 128 and anything from 1.0 up gives 255.
    return uint8_t(std::min(value, 1.0f) * 255.0f + 0.5f);
}

// Truncation toward zero of a double already held within int32's range.
int32_t TruncClamped(double value)
{
    // NaN does not equal itself and is dealt with first, as clamping would keep it; casting NaN or
    // an out-of-range double to int32_t is undefined. Infinity ends at the limits.
    if (!(value == value))
        return 0;
    return int32_t(std::clamp(value, -2147483648.0, 2147483647.0));
}

uint32_t PackRGBA(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16) | (uint32_t(a) << 24);
}

// One layer's share of a texel: the packed two-channels-at-a-time products of its word and
// weight, added channel by channel so that a texel whose weights add up to more than 256 no
// longer carries from one channel into the next.
inline void AccumulateInteger(uint32_t t, uint32_t k, uint32_t& r, uint32_t& g, uint32_t& b, uint32_t& a)
{
    // Two channels share one multiplication: a product is at most 255 × 255 = 65025 and fits the
    // 16 bits each has. A channel of 200 with weight 128 gives 25600, and the shift by 8 leaves
    // 100.
    const uint32_t rb = (((t & 0x00FF00FFu) * k) >> 8) & 0x00FF00FFu;
    const uint32_t ga = (((t & 0xFF00FF00u) >> 8) * k) & 0xFF00FF00u;
    r += rb & 0xFFu;
    b += (rb >> 16) & 0xFFu;
    g += (ga >> 8) & 0xFFu;
    a += ga >> 24;
}

// The channel sums saturated at 255; exactly the packed sum while the weights add up to at most 256.
inline uint32_t SaturatedRGBA(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    return PackRGBA(uint8_t(std::min(r, 255u)), uint8_t(std::min(g, 255u)), uint8_t(std::min(b, 255u)), uint8_t(std::min(a, 255u)));
}

// Blends one texel from a word and a weight per layer. The metallic map can use it because its
// words are the same for the whole map; the base map runs the same sum in its own loop, where the
// words change from texel to texel.
uint32_t BlendInteger(const uint32_t* words, const uint8_t* weights, size_t layers)
{
    uint32_t r = 0, g = 0, b = 0, a = 0;
    for (size_t j = 0; j < layers; ++j)
        AccumulateInteger(words[j], weights[j], r, g, b, a);
    return SaturatedRGBA(r, g, b, a);
}
} // namespace

// Nearest sampling of one layer's texture across the base map, in 16.16 fixed point.
struct SplatDatabase::LayerSampler
{
    // Positions are texels × 65536. A mask is size × 65536 - 1, so for a texture 256 wide position
    // 256.5 wraps to 0.5. The defaults describe a single texel that never moves, which is what a
    // missing texture gets.
    int32_t maskU = 0, maskV = 0, stepU = 0, stepV = 0, currentU = 0, currentV = 0, offsetU = 0, rowStart = 0, width = 1;
    dynamic_array<uint32_t> words = dynamic_array<uint32_t>(kMemTempAlloc);
    dynamic_array<ColorRGBAf> floats = dynamic_array<ColorRGBAf>(kMemTempAlloc);
};

template<class TransferFunction>
void SplatPrototype::Transfer(TransferFunction& transfer)
{
    TRANSFER(texture);
    TRANSFER(normalMap);
    TRANSFER(tileSize);
    TRANSFER(tileOffset);
    TRANSFER(specularMetallic);
    TRANSFER(smoothness);
}

// The order of the fields is the stored order. The base and metallic maps are not transferred;
// they are derived again from these fields after a read.
template<class TransferFunction>
void SplatDatabase::Transfer(TransferFunction& transfer)
{
    TRANSFER_WITH_FLAGS(m_Splats, kAlignBytesFlag);
    TRANSFER_WITH_FLAGS(m_AlphaTextures, kAlignBytesFlag);
    TRANSFER(m_AlphamapResolution);
    TRANSFER(m_BaseMapResolution);
    TRANSFER(m_ColorSpace);
    TRANSFER(m_MaterialRequiresMetallic);
    TRANSFER_WITH_FLAGS(m_MaterialRequiresSmoothness, kAlignBytesFlag);
}

#define TOVAN_SPLAT_TRANSFER_INSTANCE(Kind, ...)                   \
    template void SplatPrototype::Transfer<Kind>(Kind & transfer); \
    template void SplatDatabase::Transfer<Kind>(Kind & transfer);
TOVAN_FOR_EACH_TRANSFER_KIND(TOVAN_SPLAT_TRANSFER_INSTANCE)

SplatDatabase::SplatDatabase(TerrainData* owner)
    : m_Splats(kMemTerrain),
      m_AlphaTextures(kMemTerrain),
      m_BaseMap(nullptr),
      m_MetallicMap(nullptr),
      m_BaseMapID(0),
      m_MetallicMapID(0),
      m_Owner(owner),
      m_AlphamapResolution(kDefaultSplatResolution),
      m_BaseMapResolution(kDefaultSplatResolution),
      m_ColorSpace(-1),
      m_MaterialRequiresMetallic(true),
      m_MaterialRequiresSmoothness(true),
      m_Dirty(true)
{
}

// Destroys no texture: m_BaseMap and m_MetallicMap are plain pointers that DestroyBasemaps has to
// release before the object goes.
SplatDatabase::~SplatDatabase() = default;

int32_t SplatDatabase::OwnerInstanceID() const
{
    return m_Owner != nullptr ? m_Owner->GetInstanceID() : 0;
}

// The caller passes whether it runs off the main thread, as the lookup then has to be the
// thread-safe one. An id that names an object of another type counts as missing.
Texture2D* SplatDatabase::ResolveTexture(const PPtr<Texture2D>& reference, bool threaded) const
{
    if (reference.IsNull())
        return nullptr;
    Object* object = threaded ? InstanceIDToObjectThreadSafe(reference.GetInstanceID(), true) : DereferenceInstanceID(reference.GetInstanceID());
    return object != nullptr && object->IsDerivedFrom(Texture2D::GetTypeStatic()) ? static_cast<Texture2D*>(object) : nullptr;
}

void FillTextureWithColor(Texture2D& texture, const ColorRGBAf& color)
{
    ImageReference view;
    if (!texture.GetWriteImageReference(view, 0, 0))
    {
        ErrorString("Unable to retrieve image reference");
        return;
    }
    // The bytes of the alphamaps' format: alpha, red, green, blue.
    const uint8_t bytes[4] = {ToByte(color.a), ToByte(color.r), ToByte(color.g), ToByte(color.b)};
    for (int y = 0; y < view.GetHeight(); ++y)
    {
        uint8_t* row = view.GetRowPtr(y);
        for (int x = 0; x < view.GetWidth(); ++x)
            std::memcpy(row + 4 * x, bytes, 4);
    }
    texture.Apply(true, false);
}

Texture2D* SplatDatabase::CreateAlphaTexture(const ColorRGBAf& fill)
{
    Texture2D* texture = NewObject<Texture2D>(kMemBaseObject);
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->AwakeFromLoad(kDefaultAwakeFromLoad);
    if (!texture->Resize(m_AlphamapResolution, m_AlphamapResolution, TextureFormat::ARGB32, true))
    {
        DestroySingleObject(texture);
        return nullptr;
    }
    texture->SetWrapMode(kClampWrap);
    FillTextureWithColor(*texture, fill);
    texture->SetName(FormatString("SplatAlpha %u", unsigned(m_AlphaTextures.size())).c_str());
    return texture;
}

// Brings the number of alphamap textures in line with the new layers before storing them. Existing
// textures keep their weights: going from 4 layers to 5 adds one texture filled with zeros.
void SplatDatabase::SetSplatPrototypes(const dynamic_array<SplatPrototype>& layers)
{
    const size_t needed = NeededAlphaTextures(layers.size());
    while (m_AlphaTextures.size() < needed)
    {
        Texture2D* texture = CreateAlphaTexture(m_AlphaTextures.empty() ? kFirstAlphaFill : kOtherAlphaFill);
        // A failed creation is pushed as an empty reference, so the loop still ends and texture i
        // keeps standing for layers 4i to 4i + 3.
        m_AlphaTextures.push_back(PPtr<Texture2D>(texture));
    }
    while (m_AlphaTextures.size() > needed)
    {
        if (Texture2D* surplus = ResolveTexture(m_AlphaTextures.back(), false))
            DestroySingleObject(surplus);
        m_AlphaTextures.pop_back();
    }
    m_Splats = layers;
    RecalculateBasemap(false);
}

Texture2D* SplatDatabase::GetAlphamapTexture(int32_t index) const
{
    if (index < 0 || size_t(index) >= m_AlphaTextures.size())
        return nullptr;
    return ResolveTexture(m_AlphaTextures[size_t(index)], false);
}

void SplatDatabase::ClampResolutions()
{
    const int32_t alphamap = std::clamp(m_AlphamapResolution, kMinSplatResolution, kMaxSplatResolution);
    const int32_t baseMap = std::clamp(m_BaseMapResolution, kMinSplatResolution, kMaxSplatResolution);
    if (alphamap != m_AlphamapResolution || baseMap != m_BaseMapResolution)
        WarningStringObject(FormatString("Terrain alphamap resolution %d and base map resolution %d are brought into %d to %d.", m_AlphamapResolution,
                                         m_BaseMapResolution, kMinSplatResolution, kMaxSplatResolution)
                                .c_str(),
                            OwnerInstanceID());
    m_AlphamapResolution = alphamap;
    m_BaseMapResolution = baseMap;
}

// Existing weights are discarded, not resampled: every texture that could be resized is filled
// anew, which leaves the first layer at full weight.
void SplatDatabase::SetAlphamapResolution(int32_t resolution)
{
    m_AlphamapResolution = resolution;
    ClampResolutions();
    for (size_t i = 0; i < m_AlphaTextures.size(); ++i)
        if (Texture2D* texture = ResolveTexture(m_AlphaTextures[i], false))
        {
            if (texture->Resize(m_AlphamapResolution, m_AlphamapResolution, TextureFormat::ARGB32, true))
                FillTextureWithColor(*texture, i == 0 ? kFirstAlphaFill : kOtherAlphaFill);
        }
    RecalculateBasemap(false);
}

void SplatDatabase::SetBaseMapResolution(int32_t resolution)
{
    m_BaseMapResolution = resolution;
    ClampResolutions();
    RecalculateBasemap(false);
}

void SplatDatabase::CheckConsistency()
{
    ClampResolutions();
}

// Returns weights ordered by row, column and layer, with one value per layer for each texel. A
// missing or unreadable texture does not make the call fail; its layers read as the default
// colour.
bool SplatDatabase::GetAlphamaps(int32_t x, int32_t y, int32_t width, int32_t height, float* out, size_t outCount) const
{
    const size_t layers = m_Splats.size();
    const uint64_t texels = width >= 0 && height >= 0 ? uint64_t(width) * uint64_t(height) : 0;
    if (width < 0 || height < 0 || texels * layers > outCount || (out == nullptr && texels * layers > 0))
    {
        ErrorStringObject("Alphamap region has a negative size or a buffer shorter than it.", OwnerInstanceID());
        return false;
    }
    dynamic_array<ColorRGBAf> scratch(size_t(texels), kMemTempAlloc);
    for (size_t i = 0; i < m_AlphaTextures.size(); ++i)
    {
        std::fill(scratch.begin(), scratch.end(), ColorRGBAf());
        Texture2D* texture = ResolveTexture(m_AlphaTextures[i], false);
        if (texture == nullptr)
            ErrorStringObjectFormat(OwnerInstanceID(), "splatdatabase alphamap %d is null", int(i));
        else if (!texture->GetPixels(x, y, width, height, 0, scratch.data(), 0))
            std::fill(scratch.begin(), scratch.end(), ColorRGBAf());
        // The last texture may be partly used: with 6 layers the first gives 4 channels and the
        // second 2.
        const size_t channels = std::min<size_t>(4, layers - 4 * i);
        for (size_t t = 0; t < texels; ++t)
        {
            // With 6 layers, layer 5 of texel 2 is the green of texture 1 and goes to element 2 ×
            // 6 + 4 + 1 = 17.
            const float values[4] = {scratch[t].r, scratch[t].g, scratch[t].b, scratch[t].a};
            for (size_t c = 0; c < channels; ++c)
                out[t * layers + 4 * i + c] = values[c];
        }
    }
    return true;
}

// The inverse of GetAlphamaps, with the same layout. Weights are not scaled to a sum of one, so
// that is up to the caller. A missing texture is reported while the others are still written.
bool SplatDatabase::SetAlphamaps(int32_t x, int32_t y, int32_t width, int32_t height, const float* values, size_t valueCount)
{
    const size_t layers = m_Splats.size();
    const uint64_t texels = width >= 0 && height >= 0 ? uint64_t(width) * uint64_t(height) : 0;
    if (width < 0 || height < 0 || texels * layers > valueCount || (values == nullptr && texels * layers > 0))
    {
        ErrorStringObject("Alphamap region has a negative size or a buffer shorter than it.", OwnerInstanceID());
        return false;
    }
    dynamic_array<ColorRGBAf> scratch(size_t(texels), kMemTempAlloc);
    for (size_t i = 0; i < m_AlphaTextures.size(); ++i)
    {
        const size_t channels = std::min<size_t>(4, layers - 4 * i);
        for (size_t t = 0; t < texels; ++t)
        {
            float c[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            for (size_t channel = 0; channel < channels; ++channel)
                c[channel] = values[t * layers + 4 * i + channel];
            scratch[t] = ColorRGBAf(c[0], c[1], c[2], c[3]);
        }
        Texture2D* texture = ResolveTexture(m_AlphaTextures[i], false);
        if (texture == nullptr)
        {
            ErrorStringObjectFormat(OwnerInstanceID(), "splatdatabase alphamap %d is null", int(i));
            continue;
        }
        texture->SetPixels(x, y, width, height, scratch.data(), int64_t(texels), 0, 0);
        texture->Apply(true, false);
    }
    // Only marks the maps, so several strokes can share one rebuild by RecalculateBasemapIfDirty.
    m_Dirty = true;
    return true;
}

// The alphamaps' weights a texel row at a time, ordered column then layer. The base and metallic
// maps each read the rows they sample from one small buffer, so the whole alphamap is never held
// unpacked (at 2048 x 2048 with 8 layers that would be 32 MB written and read again).
struct SplatDatabase::AlphamapRows
{
    struct Source
    {
        ImageReference view;      // an ARGB32 texture of the right size, read in place
        dynamic_array<ColorRGBA32> pixels = dynamic_array<ColorRGBA32>(kMemTempAlloc);  // any other
        size_t channels = 0;
        bool inPlace = false;
    };
    dynamic_array<Source, 4> sources = dynamic_array<Source, 4>(kMemTempAlloc);
    dynamic_array<uint8_t> row = dynamic_array<uint8_t>(kMemTempAlloc);
    size_t layers = 0, width = 0, current = SIZE_MAX;

    const uint8_t* Row(size_t y);
};

// Gathers one row from the sources. The buffer is reused, so the contents behind the returned
// pointer change with the next call for another row.
const uint8_t* SplatDatabase::AlphamapRows::Row(size_t y)
{
    // Neighbouring output rows often sample the same alphamap row: with a base map of 1024 and an
    // alphamap of 512, rows 0 and 1 both ask for row 0.
    if (y == current)
        return row.data();
    current = y;
    for (size_t i = 0; i < sources.size(); ++i)
    {
        const Source& source = sources[i];
        // Source i fills layers 4i onward, and a step of layers bytes reaches the same layer in
        // the next column.
        uint8_t* out = row.data() + 4 * i;
        // The four-byte write below needs all four channels to belong to layers; with fewer it
        // would run past this column's weights.
        if (source.inPlace && source.channels == 4)
        {
            // Alpha, red, green, blue in memory: one rotation gives red, green, blue, alpha.
            const uint8_t* in = source.view.GetRowPtr(int(y));
            for (size_t x = 0; x < width; ++x, in += 4, out += layers)
            {
                uint32_t word;
                std::memcpy(&word, in, 4);
                word = (word >> 8) | (word << 24);
                std::memcpy(out, &word, 4);
            }
        }
        else if (source.inPlace)
        {
            static const int kOffsets[4] = {1, 2, 3, 0};
            const uint8_t* in = source.view.GetRowPtr(int(y));
            for (size_t x = 0; x < width; ++x, in += 4, out += layers)
                for (size_t c = 0; c < source.channels; ++c)
                    out[c] = in[kOffsets[c]];
        }
        else
        {
            const ColorRGBA32* in = source.pixels.data() + y * width;
            for (size_t x = 0; x < width; ++x, out += layers)
            {
                const uint8_t bytes[4] = {in[x].r, in[x].g, in[x].b, in[x].a};
                for (size_t c = 0; c < source.channels; ++c)
                    out[c] = bytes[c];
            }
        }
    }
    return row.data();
}

// Works in two passes: the first settles m_AlphamapResolution, the second opens the textures
// against it. Row reads some textures in place, so they must not change while rows is in use.
void SplatDatabase::PrepareAlphamapRows(AlphamapRows& rows, bool threaded)
{
    for (size_t i = 0; i < m_AlphaTextures.size(); ++i)
    {
        Texture2D* texture = ResolveTexture(m_AlphaTextures[i], threaded);
        if (texture == nullptr)
        {
            ErrorStringObjectFormat(OwnerInstanceID(), "splatdatabase alphamap %d is null", int(i));
            continue;
        }
        const int32_t width = texture->GetDataWidth();
        if (width < 1 || width == m_AlphamapResolution)
            continue;
        // The first texture's size wins over the stored setting, and the later textures are then
        // compared with it. One that differs is not rescaled; its layers get weight zero below.
        if (i == 0)
        {
            LogFormatted(kLogScriptingWarning, __FILE__, __LINE__, OwnerInstanceID(),
                         "splatdatabase alphamap %d texture size doesn't match alphamap resolution setting: please resave the terrain asset.", 0);
            m_AlphamapResolution = std::clamp(width, kMinSplatResolution, kMaxSplatResolution);
        }
        else
            ErrorStringObjectFormat(OwnerInstanceID(), "splatdatabase alphamap %d texture size doesn't match to other alphamap textures.", int(i));
    }
    const size_t layers = m_Splats.size();
    const size_t texels = size_t(m_AlphamapResolution) * size_t(m_AlphamapResolution);
    rows.layers = layers;
    rows.width = size_t(m_AlphamapResolution);
    rows.current = SIZE_MAX;
    // Layers that no texture covers keep weight 0: the row is written only where a source is.
    rows.row.clear_dealloc();
    rows.row.resize_initialized(rows.width * layers, 0);
    rows.sources.clear_dealloc();
    for (size_t i = 0; i < m_AlphaTextures.size(); ++i)
    {
        const size_t channels = i * 4 < layers ? std::min<size_t>(4, layers - 4 * i) : 0;
        if (channels == 0)
            break;
        AlphamapRows::Source& source = rows.sources.emplace_back();
        source.channels = channels;
        Texture2D* texture = ResolveTexture(m_AlphaTextures[i], threaded);
        const bool fits = texture != nullptr && texture->GetDataWidth() == m_AlphamapResolution && texture->GetDataHeight() == m_AlphamapResolution;
        if (fits && texture->GetTextureFormat() == TextureFormat::ARGB32 && texture->GetReadImageReference(source.view, 0, 0))
        {
            source.inPlace = true;
            continue;
        }
        source.pixels.resize_uninitialized(texels);
        const bool valid = fits && texture->GetPixels32(0, source.pixels.data(), int64_t(texels));
        if (!valid)
        {
            ErrorStringObjectFormat(OwnerInstanceID(), "splatdatabase alphamap %d is invalid", int(i));
            std::fill(source.pixels.begin(), source.pixels.end(), ColorRGBA32(0, 0, 0, 0));
        }
    }
}

// Leaves a square RGBA32 texture with mip levels in the given pointer, reusing one that already
// matches. If setting up a new object fails, it stays in the pointer, where DestroyBasemaps still
// finds it.
bool SplatDatabase::PrepareDerivedTexture(Texture2D*& texture, int32_t side)
{
    if (texture != nullptr && texture->GetDataWidth() == side && texture->GetDataHeight() == side && texture->GetTextureFormat() == TextureFormat::RGBA32 &&
        texture->HasMipMap())
        return true;
    bool made;
    if (texture != nullptr)
        made = texture->Resize(side, side, TextureFormat::RGBA32, true);
    else
    {
        // Made without an instance id, so that the loading thread may build it; registered on
        // the main thread.
        texture = static_cast<Texture2D*>(Texture2D::GetTypeStatic()->factory(kMemBaseObject, kCreateObjectFromNonMainThread));
        if (texture == nullptr)
        {
            ErrorStringObject("Unable to create base map", OwnerInstanceID());
            return false;
        }
        texture->CacheRuntimeTypeIndex();
        texture->Reset();
        made = texture->InitTexture(side, side, TextureFormat::RGBA32, kTextureCreateMipMaps, 1, -1);
    }
    if (!made)
        ErrorStringObject("Unable to create base map", OwnerInstanceID());
    return made;
}

// Chooses for each layer a mip level close to the base map's scale, copies it into packed words
// and computes the fixed-point walk over it. srgbLayer is only ever raised here, so the caller
// sets it to false first.
void SplatDatabase::BuildSamplers(bool threaded, dynamic_array<LayerSampler, 16>& samplers, bool& srgbLayer)
{
    const Vector3f size = m_Owner != nullptr ? m_Owner->GetHeightmap().GetSize() : Vector3f(1.0f, 1.0f, 1.0f);
    const double sx = size.x, sz = size.z, resolution = m_BaseMapResolution;
    bool reportedTiles = false;
    samplers.resize_initialized(m_Splats.size());
    for (size_t j = 0; j < m_Splats.size(); ++j)
    {
        const SplatPrototype& layer = m_Splats[j];
        LayerSampler& sampler = samplers[j];
        Texture2D* texture = ResolveTexture(layer.texture, threaded);
        if (texture == nullptr)
        {
            ErrorStringObjectFormat(OwnerInstanceID(), "TerrainData is missing splat texture %d.", int(j));
            // A missing texture becomes one white texel; the default steps and masks of zero keep
            // the sampler on it.
            sampler.words.push_back(0xFFFFFFFFu);
            continue;
        }
        if (texture->GetColorSpace() != 0)
            srgbLayer = true;
        // Tiles across the terrain; a tile size of about nothing, or a terrain without extent,
        // counts as one tile instead of a count that is no number.
        double tx = sx / double(layer.tileSize.x), tz = sz / double(layer.tileSize.y);
        // Written as negated comparisons so that a tile size of NaN counts as tiny too.
        const bool tinyTile = !(std::fabs(double(layer.tileSize.x)) > kSmallestTileSize) || !(std::fabs(double(layer.tileSize.y)) > kSmallestTileSize);
        if (tinyTile || !std::isfinite(tx) || !std::isfinite(tz) || tx == 0.0 || tz == 0.0)
        {
            if (!reportedTiles)
                WarningStringObject("A terrain layer's tile size or the terrain's size is zero or not a number: the layer is taken as one tile.", OwnerInstanceID());
            reportedTiles = true;
            tx = tz = 1.0;
        }
        // The offset in tiles, normally tileOffset / tileSize. A terrain without extent makes the
        // division give no finite number, and the offset is then dropped.
        double ox = tx * (double(layer.tileOffset.x) / sx), oz = tz * (double(layer.tileOffset.y) / sz);
        if (!std::isfinite(ox))
            ox = 0.0;
        if (!std::isfinite(oz))
            oz = 0.0;
        // Base map texels across one tile, at least 1: a resolution of 512 with 64 tiles gives 8.
        const int64_t nx = std::max(1, TruncClamped(resolution / tx)), nz = std::max(1, TruncClamped(resolution / tz));
        const int64_t width = texture->GetDataWidth(), height = texture->GetDataHeight();
        const int64_t ratio = (width * height) / (nx * nz);
        // ratio is how many texture texels fall on one base map texel, and each mip level quarters
        // it, hence half the logarithm. A 512 × 512 texture on 8 × 8 texels gives 4096, whose log2
        // is 12, so the level is 6, which is again 8 × 8.
        int32_t mip = ratio >= 1 ? TruncClamped(0.5 * std::log2(double(ratio))) : 0;
        mip = std::clamp(mip, 0, std::max(0, texture->GetMipmapCount() - 1));
        const TextureFormat format = texture->GetTextureFormat();
        const int32_t w = std::max<int32_t>(GetMinimumTextureMipWidth(format), int32_t(width >> mip));
        const int32_t h = std::max<int32_t>(GetMinimumTextureMipHeight(format), int32_t(height >> mip));
        dynamic_array<ColorRGBA32> colours(size_t(w) * size_t(h), kMemTempAlloc);
        if (!texture->GetPixels32(mip, colours.data(), int64_t(colours.size())))
        {
            std::fill(colours.begin(), colours.end(), ColorRGBA32(0, 0, 0, 0));
            ErrorStringObject("Failed to get pixels of splat texture", OwnerInstanceID());
        }
        // A texture format without alpha has no smoothness of its own, so the layer's single value
        // takes that channel when the material asks for it.
        const bool smoothnessInAlpha = m_MaterialRequiresSmoothness && !HasAlphaTextureFormat(format);
        const uint8_t smoothness = uint8_t(TruncClamped(255.0 * double(layer.smoothness)) & 0xFF);
        sampler.words.resize_uninitialized(colours.size());
        for (size_t t = 0; t < colours.size(); ++t)
            sampler.words[t] = PackRGBA(colours[t].r, colours[t].g, colours[t].b, smoothnessInAlpha ? smoothness : colours[t].a);
        sampler.width = w;
        sampler.maskU = int32_t(uint32_t(w) * 65536u - 1u);
        sampler.maskV = int32_t(uint32_t(h) * 65536u - 1u);
        // Texels moved per base map texel; in the example above 64 × 8 / 512 is one texel, stored
        // as 65536.
        sampler.stepU = TruncClamped(tx * w / resolution * 65536.0);
        sampler.stepV = TruncClamped(tz * h / resolution * 65536.0);
        sampler.offsetU = TruncClamped(w * ox * 65536.0);
        // Starts half a step in, so that the middle of a base map texel is sampled. The unsigned
        // sum and the mask also bring a negative offset into range. The horizontal start is worked
        // out for each row in WriteBaseMapTexels instead.
        sampler.currentV = int32_t((uint32_t(sampler.stepV / 2) + uint32_t(TruncClamped(oz * h * 65536.0))) & uint32_t(sampler.maskV));
    }
}

// PrepareAlphamapRows has to run before the texels are written, because it may change
// m_AlphamapResolution. An early return leaves m_Dirty and m_ColorSpace as they were, so a later
// call can try again. With threaded set, registration is left to AwakeFromLoad.
void SplatDatabase::RecalculateBasemap(bool threaded)
{
    const int32_t resolution = m_BaseMapResolution;
    // The metallic map has a quarter of the base map's side but no more than the alphamap's: 512
    // gives 128.
    if (!PrepareDerivedTexture(m_BaseMap, resolution) || !PrepareDerivedTexture(m_MetallicMap, std::min(resolution / 4, m_AlphamapResolution)))
        return;
    dynamic_array<LayerSampler, 16> samplers(kMemTempAlloc);
    bool srgbLayer = false;
    BuildSamplers(threaded, samplers, srgbLayer);
    const int32_t activeColorSpace = GetActiveColorSpace();
    const int32_t layerSpace = srgbLayer ? 1 : 0;
    if (activeColorSpace == kLinearColorSpace && m_BaseMap->GetColorSpace() != layerSpace)
    {
        m_BaseMap->SetColorSpaceNoApply(layerSpace);
        if (!m_BaseMap->InitTexture(resolution, resolution, TextureFormat::RGBA32, kTextureCreateMipMaps, 1, -1))
        {
            ErrorStringObject("Unable to create base map", OwnerInstanceID());
            return;
        }
    }
    else
        m_BaseMap->SetColorSpaceNoApply(layerSpace);
    // The float path squares colours before weighing them, which is done only when sRGB textures
    // are blended under linear rendering.
    const bool floatMode = activeColorSpace == kLinearColorSpace && srgbLayer;
    if (floatMode)
        for (LayerSampler& sampler : samplers)
        {
            sampler.floats.resize_uninitialized(sampler.words.size());
            for (size_t t = 0; t < sampler.words.size(); ++t)
            {
                const uint32_t w = sampler.words[t];
                sampler.floats[t] = ColorRGBAf(float((w & 0xFF) / 255.0), float(((w >> 8) & 0xFF) / 255.0), float(((w >> 16) & 0xFF) / 255.0),
                                               float((w >> 24) / 255.0));
            }
        }
    AlphamapRows weights;
    PrepareAlphamapRows(weights, threaded);
    WriteBaseMapTexels(samplers, weights, floatMode);
    WriteMetallicMapTexels(weights);
    for (Texture2D* texture : {m_BaseMap, m_MetallicMap})
    {
        GLTextureSettings& settings = texture->GetSettingsForWriting();
        settings.m_FilterMode = 1;
        settings.m_Aniso = 1;
        settings.m_MipBias = 0.0f;
        settings.m_WrapU = settings.m_WrapV = settings.m_WrapW = int32_t(kClampWrap);
        // Only level 0 has been written, so the smaller levels are rebuilt from it here.
        texture->RebuildMipMap();
    }
    if (!threaded)
        RegisterBasemaps();
    m_ColorSpace = activeColorSpace;
    m_Dirty = false;
}

// Fills level 0 row by row. It moves each sampler's currentV on as it goes, so one set of samplers
// serves one pass only.
void SplatDatabase::WriteBaseMapTexels(dynamic_array<LayerSampler, 16>& samplers, AlphamapRows& weights, bool floatMode)
{
    m_BaseMap->UnshareTextureData();
    ImageReference view;
    if (!m_BaseMap->GetWriteImageReference(view, 0, 0))
        return;
    const int32_t resolution = m_BaseMapResolution, alphamap = m_AlphamapResolution;
    const size_t layers = m_Splats.size();
    if (layers == 0)
    {
        for (int y = 0; y < view.GetHeight(); ++y)
            std::memset(view.GetRowPtr(y), 0xFF, size_t(view.GetWidth()) * 4);
        return;
    }
    // Alphamap texels per base map texel in 16.16; rounding down keeps the last index inside the
    // alphamap. With 512 against 1024 it is 32768, and x = 3 reads column 1.
    const uint32_t step = uint32_t((int64_t(alphamap) * 65536) / resolution);
    // The samplers' horizontal state in registers' reach for the texel loop.
    dynamic_array<uint32_t> u(layers, kMemTempAlloc), stepU(layers, kMemTempAlloc), maskU(layers, kMemTempAlloc);
    dynamic_array<const uint32_t*> rowWords(layers, kMemTempAlloc);
    for (size_t j = 0; j < layers; ++j)
    {
        stepU[j] = uint32_t(samplers[j].stepU);
        maskU[j] = uint32_t(samplers[j].maskU);
    }
    for (int32_t y = 0; y < resolution; ++y)
    {
        const size_t ay = (uint32_t(y) * step) >> 16;
        for (size_t j = 0; j < layers; ++j)
        {
            LayerSampler& sampler = samplers[j];
            u[j] = (uint32_t(sampler.stepU / 2) + uint32_t(sampler.offsetU)) & uint32_t(sampler.maskU);
            sampler.rowStart = (int32_t(uint32_t(sampler.currentV) >> 16)) * sampler.width;
            rowWords[j] = sampler.words.data() + sampler.rowStart;
        }
        uint8_t* row = view.GetRowPtr(y);
        const uint8_t* weightRow = weights.Row(ay);
        for (int32_t x = 0; x < resolution; ++x)
        {
            const size_t ax = (uint32_t(x) * step) >> 16;
            const uint8_t* k = weightRow + ax * layers;
            uint32_t value;
            if (!floatMode)
            {
                uint32_t r = 0, g = 0, b = 0, a = 0;
                for (size_t j = 0; j < layers; ++j)
                {
                    // The upper 16 bits are the texel and the lower 16 the fraction, which nearest
                    // sampling drops.
                    const uint32_t t = rowWords[j][u[j] >> 16];
                    u[j] = (u[j] + stepU[j]) & maskU[j];
                    AccumulateInteger(t, k[j], r, g, b, a);
                }
                value = SaturatedRGBA(r, g, b, a);
            }
            else
            {
                // Squares stand in for linear light: stored values are squared, weighed and
                // summed, and the square root brings the sum back. Half of 0.5 and half of 1.0
                // give about 0.79, or 201, where a plain average gives 191.
                double sum[4] = {0.0, 0.0, 0.0, 0.0};
                for (size_t j = 0; j < layers; ++j)
                {
                    const ColorRGBAf& c = samplers[j].floats[size_t(u[j] >> 16) + size_t(samplers[j].rowStart)];
                    u[j] = (u[j] + stepU[j]) & maskU[j];
                    const double weight = k[j] / 255.0;
                    sum[0] += double(c.r) * c.r * weight;
                    sum[1] += double(c.g) * c.g * weight;
                    sum[2] += double(c.b) * c.b * weight;
                    sum[3] += double(c.a) * c.a * weight;
                }
                // Weights that add up to more than one are held at 255 instead of wrapping in the
                // byte.
                uint8_t bytes[4];
                for (int c = 0; c < 4; ++c)
                    bytes[c] = uint8_t(std::min(TruncClamped(std::sqrt(sum[c]) * 255.0), 255));
                value = PackRGBA(bytes[0], bytes[1], bytes[2], bytes[3]);
            }
            std::memcpy(row + 4 * x, &value, 4);
        }
        for (LayerSampler& sampler : samplers)
            sampler.currentV = int32_t((uint32_t(sampler.currentV) + uint32_t(sampler.stepV)) & uint32_t(sampler.maskV));
    }
}

void SplatDatabase::WriteMetallicMapTexels(AlphamapRows& weights)
{
    m_MetallicMap->UnshareTextureData();
    ImageReference view;
    if (!m_MetallicMap->GetWriteImageReference(view, 0, 0))
        return;
    const size_t layers = m_Splats.size();
    // The side is read from the texture, since the alphamap resolution may have changed after the
    // map was sized.
    const int32_t side = view.GetWidth(), alphamap = m_AlphamapResolution;
    if (layers == 0)
    {
        for (int y = 0; y < view.GetHeight(); ++y)
            std::memset(view.GetRowPtr(y), 0, size_t(side) * 4);
        return;
    }
    dynamic_array<uint32_t> colours(layers, kMemTempAlloc);
    for (size_t j = 0; j < layers; ++j)
    {
        const Vector4f& v = m_Splats[j].specularMetallic;
        // A material that needs metallic gets w in all three colour channels; otherwise x, y and z
        // give the colour.
        colours[j] = m_MaterialRequiresMetallic ? PackRGBA(ToByte(v.w), ToByte(v.w), ToByte(v.w), 255) : PackRGBA(ToByte(v.x), ToByte(v.y), ToByte(v.z), 255);
    }
    // A map of 128 over an alphamap of 512 takes every fourth column and row.
    const uint32_t step = uint32_t((int64_t(alphamap) * 65536) / side);
    for (int32_t y = 0; y < view.GetHeight(); ++y)
    {
        uint8_t* row = view.GetRowPtr(y);
        const uint8_t* weightRow = weights.Row((uint32_t(y) * step) >> 16);
        for (int32_t x = 0; x < side; ++x)
        {
            const size_t ax = (uint32_t(x) * step) >> 16;
            const uint32_t value = BlendInteger(colours.data(), weightRow + ax * layers, layers);
            std::memcpy(row + 4 * x, &value, 4);
        }
    }
}

// The main thread's share of a build. A texture gets its id the first time only, while the awake
// call follows each rebuild.
void SplatDatabase::RegisterBasemaps()
{
    for (auto [texture, id] : {std::pair{m_BaseMap, &m_BaseMapID}, std::pair{m_MetallicMap, &m_MetallicMapID}})
    {
        if (texture == nullptr)
            continue;
        if (texture->GetInstanceID() == 0)
        {
            Object::AllocateAndRegisterInstanceID(texture);
            texture->SetHideFlags(kTerrainEngineObjectHideFlags);
        }
        *id = texture->GetInstanceID();
        texture->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
}

void SplatDatabase::RecalculateBasemapIfDirty()
{
    if (m_Dirty)
        RecalculateBasemap(false);
}

// Rebuilds for a changed colour space but does not look at m_Dirty. A map made on the loading
// thread has no id until AwakeFromLoad and is withheld as null.
Texture2D* SplatDatabase::GetBasemap()
{
    if (m_ColorSpace != GetActiveColorSpace())
        RecalculateBasemap(false);
    return m_BaseMap != nullptr && m_BaseMap->GetInstanceID() != 0 ? m_BaseMap : nullptr;
}

// Does no rebuild, so after a colour space change GetBasemap has to run first.
Texture2D* SplatDatabase::GetMetallicMap() const
{
    return m_MetallicMap != nullptr && m_MetallicMap->GetInstanceID() != 0 ? m_MetallicMap : nullptr;
}

void SplatDatabase::SetMaterialRequiresMetallic(bool required)
{
    if (required != m_MaterialRequiresMetallic)
        m_Dirty = true;
    m_MaterialRequiresMetallic = required;
}

void SplatDatabase::SetMaterialRequiresSmoothness(bool required)
{
    if (required != m_MaterialRequiresSmoothness)
        m_Dirty = true;
    m_MaterialRequiresSmoothness = required;
}

// Asked on the loading thread, hence the threaded lookup. One texture that cannot be found is
// enough for false, as the blend reads them all.
bool SplatDatabase::TexturesReady() const
{
    for (const SplatPrototype& layer : m_Splats)
        if (ResolveTexture(layer.texture, true) == nullptr)
            return false;
    for (const PPtr<Texture2D>& alphamap : m_AlphaTextures)
        if (ResolveTexture(alphamap, true) == nullptr)
            return false;
    return true;
}

// Painted weights survive: only entries that resolve to nothing are replaced, with the fills used
// for new textures.
void SplatDatabase::RestoreMissingAlphaTextures()
{
    // A list shorter than the layers need is first lengthened with empty entries.
    const size_t needed = NeededAlphaTextures(m_Splats.size());
    if (m_AlphaTextures.size() < needed)
        m_AlphaTextures.resize_initialized(needed);
    for (size_t i = 0; i < needed; ++i)
    {
        if (ResolveTexture(m_AlphaTextures[i], false) != nullptr)
            continue;
        m_AlphaTextures[i] = PPtr<Texture2D>(CreateAlphaTexture(i == 0 ? kFirstAlphaFill : kOtherAlphaFill));
        m_Dirty = true;
    }
}

// Skips the early build unless every texture can be found; AwakeFromLoad then builds the maps on
// the main thread.
void SplatDatabase::AwakeFromLoadThreaded()
{
    if (TexturesReady())
        RecalculateBasemap(true);
}

void SplatDatabase::AwakeFromLoad()
{
    RestoreMissingAlphaTextures();
    // A base map without an id was built on the loading thread and needs only registering. None at
    // all, or one already registered, means the maps have to be built from the present data.
    if (m_BaseMap == nullptr || m_BaseMap->GetInstanceID() != 0)
        RecalculateBasemap(false);
    else
        RegisterBasemaps();
}

void SplatDatabase::DestroyBasemaps()
{
    for (auto [texture, id] : {std::pair{&m_BaseMap, &m_BaseMapID}, std::pair{&m_MetallicMap, &m_MetallicMapID}})
    {
        if (*texture == nullptr)
            continue;
        if (*id != 0)
        {
            // The object may have been destroyed elsewhere; the lookup by id tells, where the
            // pointer would dangle.
            if (Object* live = FindObjectInIdMap(*id))
                DestroySingleObject(live);
        }
        else
            DeleteUnregisteredObject(*texture);
        *texture = nullptr;
        *id = 0;
    }
}
