#pragma once
// The run-time materials one terrain draws its surface with: up to eight splat passes (a first
// pass, then add passes, four texture layers each, one pass per alphamap texture) and one base-map
// material for distant patches. The three shaders come from the terrain's material type (a set of
// three shader names) or from a template material's shader and its "AddPassShader" and
// "BaseMapShader" dependencies. Each update writes every layer's textures, tiling, normal map,
// specular, metallic and smoothness values into the pass that draws it, but only the properties
// the shaders (or the template) declare. The materials are the record's own: hidden, never saved,
// destroyed by it. Main thread only.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Objects/ObjectDefines.h"
#include "Runtime/Objects/PPtr.h"

class Material;
class Shader;
class TerrainData;

// The shaders of one material type: first pass, add pass, base map. Sets are compared by identity.
struct TerrainShaderNames
{
    const char* firstPass;
    const char* addPass;
    const char* baseMap;
};

// The set of a stored material type: 0 built-in standard, 1 legacy diffuse, 2 legacy specular, 3
// custom (the diffuse names, with the template's own shader first). Null for any other value,
// which selects no shaders and leaves a terrain's materials as they are.
const TerrainShaderNames* GetTerrainShaderNames(int32_t materialType);

const int32_t kMaxSplatPasses = 8;
const int32_t kLayersPerSplatPass = 4;

class SplatMaterials
{
public:
    SplatMaterials();
    ~SplatMaterials();
    SplatMaterials(const SplatMaterials&) = delete;
    SplatMaterials& operator=(const SplatMaterials&) = delete;

    // Brings shaders, flags and materials up to date. The legacy colour (red, green, blue, alpha
    // bytes) and shininess are applied only without a template.
    void UpdateMaterials(TerrainData* data, Material* materialTemplate, const TerrainShaderNames& names, const uint8_t legacySpecular[4],
                         float legacyShininess);
    // Appends the pass materials in order.
    void GetSplatMaterials(dynamic_array<Material*>& out) const;
    Material* GetBaseMapMaterial() const { return m_BaseMapMaterial; }
    Material* GetPassMaterial(int32_t pass) const { return m_PassMaterials[pass]; }
    // Whether the shaders read per-layer metallic or smoothness values.
    bool UsesMetallic() const;
    bool UsesSmoothness() const;
    // Destroys every material; the shaders stay chosen.
    void Release();

    // Null when none was found or the shader is gone since.
    Shader* GetFirstPassShader() const;
    Shader* GetAddPassShader() const;
    Shader* GetBaseMapShader() const;

private:
    void FindShaders(Shader* templateShader, const TerrainShaderNames& names);
    void ComputeFlags(Material* materialTemplate);
    void SetupSplatMaterials(TerrainData* data, Material* materialTemplate, bool force);
    void SetupPassLayers(Material& material, TerrainData& data, int32_t pass);
    void ResetLayerProperties(Material& material, int32_t slot);
    void SetupBasemapMaterial(TerrainData* data, Material* materialTemplate, bool force);
    void SetLegacySpecular(const uint8_t color[4], float shininess);
    void DestroyMaterials();
    bool Has(uint32_t flag) const { return (m_PropertyFlags & flag) != 0; }

    uint32_t m_TemplateCRC;
    InstanceID m_TemplateShaderID;
    const TerrainShaderNames* m_ShaderNames;
    // Held by reference, so that a shader destroyed between updates is not used.
    PPtr<Shader> m_BaseMapShader;
    PPtr<Shader> m_FirstPassShader;
    PPtr<Shader> m_AddPassShader;
    Material* m_PassMaterials[kMaxSplatPasses];
    Material* m_BaseMapMaterial;
    uint32_t m_PropertyFlags;
};
