#pragma once
// The texturing half of a terrain data asset: the texture layers, the alphamap textures holding
// each layer's weight per alphamap texel (texture i holds layers 4i .. 4i + 3 in red, green, blue,
// alpha), and two textures made from them for distant rendering: the base map (the layer textures
// blended by their weights) and the metallic map (the layers' specular or metallic values blended
// the same way). Both resolutions stay within kMinSplatResolution .. kMaxSplatResolution. Main
// thread, except the build the loading thread may run (threaded), which creates the derived
// textures without instance ids.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Utilities/SerializeDeclarations.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Objects/PPtr.h"

class TerrainData;
class Texture2D;

const int32_t kMinSplatResolution = 16;
const int32_t kMaxSplatResolution = 2048;

struct SplatPrototype
{
    PPtr<Texture2D> texture;
    PPtr<Texture2D> normalMap;
    Vector2f tileSize = Vector2f(15.0f, 15.0f);
    Vector2f tileOffset = Vector2f(0.0f, 0.0f);
    // x, y, z: specular colour; w: metallic.
    Vector4f specularMetallic = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    float smoothness = 0.0f;

    DECLARE_SERIALIZE(SplatPrototype)
};

class SplatDatabase
{
public:
    explicit SplatDatabase(TerrainData* owner);
    ~SplatDatabase();
    SplatDatabase(const SplatDatabase&) = delete;
    SplatDatabase& operator=(const SplatDatabase&) = delete;

    void SetSplatPrototypes(const dynamic_array<SplatPrototype>& layers);
    const dynamic_array<SplatPrototype>& GetSplatPrototypes() const { return m_Splats; }
    int32_t GetLayerCount() const { return int32_t(m_Splats.size()); }
    int32_t GetAlphamapTextureCount() const { return int32_t(m_AlphaTextures.size()); }
    // The list as a reader or a test leaves it; AwakeFromLoad brings it back in line.
    dynamic_array<PPtr<Texture2D>>& GetAlphamapTexturesForWrite() { return m_AlphaTextures; }
    int32_t GetAlphamapResolution() const { return m_AlphamapResolution; }
    int32_t GetBaseMapResolution() const { return m_BaseMapResolution; }

    // Region (x, y, w, h) as floats ordered row, column, layer. False, with an error and nothing
    // done, for a negative size or a buffer shorter than w × h × layers.
    bool GetAlphamaps(int32_t x, int32_t y, int32_t width, int32_t height, float* out, size_t outCount) const;
    bool SetAlphamaps(int32_t x, int32_t y, int32_t width, int32_t height, const float* values, size_t valueCount);
    Texture2D* GetAlphamapTexture(int32_t index) const;
    // Both clamp to the published range (a warning when they must).
    void SetAlphamapResolution(int32_t resolution);
    void SetBaseMapResolution(int32_t resolution);

    void RecalculateBasemap(bool threaded);
    void RecalculateBasemapIfDirty();
    void SetBasemapDirty(bool dirty) { m_Dirty = dirty; }
    bool IsBasemapDirty() const { return m_Dirty; }
    Texture2D* GetBasemap();
    Texture2D* GetMetallicMap() const;
    // The derived textures whatever their registration, for tests and the loading thread.
    Texture2D* PeekBasemap() const { return m_BaseMap; }
    Texture2D* PeekMetallicMap() const { return m_MetallicMap; }
    void SetMaterialRequiresMetallic(bool required);
    void SetMaterialRequiresSmoothness(bool required);

    void AwakeFromLoadThreaded();
    void AwakeFromLoad();
    void DestroyBasemaps();
    // After a read: resolutions into range and the alphamap list as long as the layers need.
    void CheckConsistency();

    DECLARE_SERIALIZE(SplatDatabase)

    // Internal steps, public for the terrain data's awake and for tests.
    Texture2D* CreateAlphaTexture(const ColorRGBAf& fill);
    void RestoreMissingAlphaTextures();
    bool TexturesReady() const;
    void RegisterBasemaps();

private:
    struct LayerSampler;
    struct AlphamapRows;
    void PrepareAlphamapRows(AlphamapRows& rows, bool threaded);
    int32_t OwnerInstanceID() const;
    Texture2D* ResolveTexture(const PPtr<Texture2D>& reference, bool threaded) const;
    bool PrepareDerivedTexture(Texture2D*& texture, int32_t side);
    void BuildSamplers(bool threaded, dynamic_array<LayerSampler, 16>& samplers, bool& srgbLayer);
    void WriteBaseMapTexels(dynamic_array<LayerSampler, 16>& samplers, AlphamapRows& weights, bool floatMode);
    void WriteMetallicMapTexels(AlphamapRows& weights);
    void ClampResolutions();

    dynamic_array<SplatPrototype> m_Splats;
    dynamic_array<PPtr<Texture2D>> m_AlphaTextures;
    Texture2D* m_BaseMap;
    Texture2D* m_MetallicMap;
    // The two maps' instance ids once registered (0 before): engine clean-up may delete a
    // registered map before its terrain data, so it is destroyed through its id, never its pointer.
    InstanceID m_BaseMapID;
    InstanceID m_MetallicMapID;
    TerrainData* m_Owner;
    int32_t m_AlphamapResolution;
    int32_t m_BaseMapResolution;
    int32_t m_ColorSpace;
    bool m_MaterialRequiresMetallic;
    bool m_MaterialRequiresSmoothness;
    bool m_Dirty;
};

// Every texel of image 0, level 0, set to the colour's bytes; then the image is applied.
void FillTextureWithColor(Texture2D& texture, const ColorRGBAf& color);
