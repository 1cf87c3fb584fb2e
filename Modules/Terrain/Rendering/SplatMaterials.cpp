/*
 * Builds and refreshes the materials of one terrain, with UpdateMaterials as the driver. It looks
 * the shaders up again when the name set or the template's shader changes, recomputes
 * m_PropertyFlags when that or the template's checksum changes, and then writes the pass and
 * base-map materials on every call. The flags are the state the steps share: layer, control and
 * specular writes ask Has first, so ComputeFlags must run before the setup methods. Pass materials
 * fill m_PassMaterials from index 0 without gaps, and readers rely on that by stopping at the
 * first null.
 */
#include "Modules/Terrain/Rendering/SplatMaterials.h"
#include "Modules/Terrain/Data/TerrainEngineShaders.h"
#include "Modules/Terrain/Data/TerrainData.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// The address of a set is its identity in UpdateMaterials, so a copy with equal text would count
// as a change and rebuild the materials.
const TerrainShaderNames kStandardNames = {"Nature/Terrain/Standard", "Hidden/TerrainEngine/Splatmap/Standard-AddPass", "Diffuse"};
const TerrainShaderNames kDiffuseNames = {"Nature/Terrain/Diffuse", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass", "Diffuse"};
const TerrainShaderNames kSpecularNames = {"Nature/Terrain/Specular", "Hidden/TerrainEngine/Splatmap/Specular-AddPass",
                                           "Hidden/TerrainEngine/Splatmap/Specular-Base"};
// Last resort of FindShaders, for a shader that is found neither as a dependency nor by its own
// name.
const char kFallbackShaderName[] = "Diffuse";
const char kNormalMapKeyword[] = "_TERRAIN_NORMAL_MAP";
// Stands in for the checksum when there is no template. It differs from kUnknownTemplateCRC, so
// the first update without a template still counts as a change and computes the flags.
const uint32_t kNoTemplateCRC = 0;
const uint32_t kUnknownTemplateCRC = 0xFFFFFFFFu;

// The per-layer properties, one flag per kind and slot: bit kind × 4 + slot.
enum LayerProperty : int32_t
{
    kLayerSplat = 0,
    kLayerNormal = 1,
    kLayerSpecular = 2,
    kLayerMetallic = 3,
    kLayerSmoothness = 4,
    // The number of kinds, used as array size and loop bound. Five kinds of four slots take bits 0
    // to 19; a sixth would run into bit 20, where kHasMainTex starts.
    kLayerPropertyKinds = 5,
};
uint32_t LayerFlag(int32_t kind, int32_t slot)
{
    // For example, kLayerSpecular (2) in slot 3 gives bit 2 × 4 + 3 = 11.
    return 1u << (kind * kLayersPerSplatPass + slot);
}
// All four slots of one kind at once: 0xF shifted by 3 × 4 is 0xF000, bits 12 to 15.
const uint32_t kAnyMetallic = 0xFu << (kLayerMetallic * kLayersPerSplatPass);
const uint32_t kAnySmoothness = 0xFu << (kLayerSmoothness * kLayersPerSplatPass);
const uint32_t kHasMainTex = 1u << 20;
const uint32_t kHasControl = 1u << 21;
// Specular colour and shininess are tracked apart for the pass shaders and the base-map shader,
// since one may declare a property that the other lacks.
const uint32_t kPassSpecColor = 1u << 22;
const uint32_t kPassShininess = 1u << 23;
const uint32_t kBaseSpecColor = 1u << 24;
const uint32_t kBaseShininess = 1u << 25;

// Interned at program start; "_MainTex" is the table's first entry.
struct SplatPropertyNames
{
    FastPropertyName mainTex, specColor, shininess, control, specularTex, metallicTex;
    FastPropertyName layers[kLayerPropertyKinds][kLayersPerSplatPass];

    SplatPropertyNames()
    {
        // The rows must keep the order of LayerProperty, because the loop below uses the enum
        // value as the row index.
        static const char* const kLayerNames[kLayerPropertyKinds][kLayersPerSplatPass] = {
            {"_Splat0", "_Splat1", "_Splat2", "_Splat3"},
            {"_Normal0", "_Normal1", "_Normal2", "_Normal3"},
            {"_Specular0", "_Specular1", "_Specular2", "_Specular3"},
            {"_Metallic0", "_Metallic1", "_Metallic2", "_Metallic3"},
            {"_Smoothness0", "_Smoothness1", "_Smoothness2", "_Smoothness3"},
        };
        mainTex.Init("_MainTex");
        specColor.Init("_SpecColor");
        shininess.Init("_Shininess");
        control.Init("_Control");
        specularTex.Init("_SpecularTex");
        metallicTex.Init("_MetallicTex");
        for (int32_t kind = 0; kind < kLayerPropertyKinds; ++kind)
            for (int32_t slot = 0; slot < kLayersPerSplatPass; ++slot)
                layers[kind][slot].Init(kLayerNames[kind][slot]);
    }
};
SplatPropertyNames s_Names;

// Null when there is no shader, no parsed form or no default sheet; callers then treat the shader
// as declaring nothing.
const ShaderPropertySheet* DefaultSheetOf(Shader* shader)
{
    const ParsedShader* parsed = shader != nullptr ? shader->GetParsedForm() : nullptr;
    return parsed != nullptr ? parsed->m_DefaultProperties : nullptr;
}

// The per-layer flags and has _MainTex, has _Control of whatever answers `has`.
template<class HasProperty>
uint32_t GetSplatPropertyFlags(const HasProperty& has)
{
    // Taking a callable lets ComputeFlags put the same questions to a shader's default sheet and
    // to a template material.
    uint32_t flags = 0;
    for (int32_t kind = 0; kind < kLayerPropertyKinds; ++kind)
        for (int32_t slot = 0; slot < kLayersPerSplatPass; ++slot)
            if (has(s_Names.layers[kind][slot]))
                flags |= LayerFlag(kind, slot);
    if (has(s_Names.mainTex))
        flags |= kHasMainTex;
    if (has(s_Names.control))
        flags |= kHasControl;
    return flags;
}

Shader* FindShaderNamed(const char* name)
{
    // The mapper itself may be absent, in which case every name counts as not found.
    ScriptMapper* mapper = GetScriptMapperPtr();
    return mapper != nullptr ? mapper->FindShader(core::string(name)) : nullptr;
}

// Takes the pointer by reference so that the slot ends up null. The setup methods read a null slot
// as a material still to be created.
void DestroyMaterial(Material*& material)
{
    if (material != nullptr)
        DestroySingleObject(material);
    material = nullptr;
}

// Null when the id is 0, does not resolve or names no texture.
template<class T>
T* ResolveReference(const PPtr<T>& reference)
{
    return reference.GetInstanceID() != kInstanceIDNone ? reference.Get() : nullptr;
}
} // namespace

const TerrainShaderNames* GetTerrainShaderNames(int32_t materialType)
{
    switch (materialType)
    {
        case 0:
            return &kStandardNames;
        case 1:
        // Types 1 and 3 share one address, so switching between them rebuilds the materials only
        // if the template's shader ID differs too.
        case 3:
            return &kDiffuseNames;
        case 2:
            return &kSpecularNames;
        default:
            return nullptr;
    }
}

SplatMaterials::SplatMaterials()
    : m_TemplateCRC(kUnknownTemplateCRC), m_TemplateShaderID(kInstanceIDNone), m_ShaderNames(nullptr), m_PassMaterials(), m_BaseMapMaterial(nullptr),
      m_PropertyFlags(0)
{
}

SplatMaterials::~SplatMaterials()
{
    DestroyMaterials();
}

Shader* SplatMaterials::GetFirstPassShader() const
{
    return ResolveReference(m_FirstPassShader);
}

Shader* SplatMaterials::GetAddPassShader() const
{
    return ResolveReference(m_AddPassShader);
}

Shader* SplatMaterials::GetBaseMapShader() const
{
    return ResolveReference(m_BaseMapShader);
}

bool SplatMaterials::UsesMetallic() const
{
    // One declared slot out of the four is enough. The answer reflects the last ComputeFlags and
    // is false before the first update.
    return Has(kAnyMetallic);
}

bool SplatMaterials::UsesSmoothness() const
{
    return Has(kAnySmoothness);
}

void SplatMaterials::DestroyMaterials()
{
    for (Material*& material : m_PassMaterials)
        DestroyMaterial(material);
    DestroyMaterial(m_BaseMapMaterial);
}

void SplatMaterials::Release()
{
    DestroyMaterials();
    // An unknown checksum makes the next update recompute the flags. m_ShaderNames is kept, so
    // without a template the shaders are not looked up again; with one, the cleared shader ID
    // causes a new lookup.
    m_TemplateCRC = kUnknownTemplateCRC;
    m_TemplateShaderID = kInstanceIDNone;
}

void SplatMaterials::GetSplatMaterials(dynamic_array<Material*>& out) const
{
    // Room for the largest number of passes on top of what the caller already has in the array,
    // which is kept.
    out.reserve(out.size() + kMaxSplatPasses);
    for (Material* material : m_PassMaterials)
    {
        // Passes are created from 0 upwards and removed from the end, so the first null ends the
        // list.
        if (material == nullptr)
            break;
        out.push_back(material);
    }
}

void SplatMaterials::UpdateMaterials(TerrainData* data, Material* materialTemplate, const TerrainShaderNames& names, const uint8_t legacySpecular[4],
                                     float legacyShininess)
{
    // Only the shader's ID is compared here. A template that changes its values but not its shader
    // keeps the existing materials and is caught by the checksum below.
    const InstanceID templateShader = materialTemplate != nullptr ? materialTemplate->GetShaderInstanceID() : kInstanceIDNone;
    bool shadersChanged = false;
    if (m_ShaderNames != &names || templateShader != m_TemplateShaderID)
    {
        // New shaders: every material is made anew from them.
        DestroyMaterials();
        m_TemplateCRC = kUnknownTemplateCRC;
        m_TemplateShaderID = kInstanceIDNone;
        // The new shaders must be in place before ComputeFlags reads their sheets and before the
        // setup methods create materials from them.
        FindShaders(ResolveReference(PPtr<Shader>::FromInstanceID(templateShader)), names);
        m_ShaderNames = &names;
        m_TemplateShaderID = templateShader;
        shadersChanged = true;
    }
    const uint32_t crc = materialTemplate != nullptr ? materialTemplate->ComputeCRC() : kNoTemplateCRC;
    const bool templateChanged = crc != m_TemplateCRC;
    // New shaders need new flags even if the template's checksum stayed the same, since the flags
    // combine what the shaders and the template declare.
    if (templateChanged || shadersChanged)
    {
        ComputeFlags(materialTemplate);
        m_TemplateCRC = crc;
    }
    // Runs on every update, because layer values come from the terrain data, whose changes neither
    // the shader ID nor the checksum shows.
    SetupSplatMaterials(data, materialTemplate, templateChanged);
    SetupBasemapMaterial(data, materialTemplate, templateChanged);
    // Comes last, as it writes into the materials that the two calls above have created. With a
    // template, its own copied values stand instead.
    if (materialTemplate == nullptr)
        SetLegacySpecular(legacySpecular, legacyShininess);
}

// Each shader is sought in order of preference: the template's shader or a first-pass dependency,
// then the name in the set, then the fallback.
void SplatMaterials::FindShaders(Shader* templateShader, const TerrainShaderNames& names)
{
    Shader* firstPass = templateShader != nullptr ? templateShader : FindShaderNamed(names.firstPass);
    // Dependencies are asked of the first pass before any fallback replaces it, so the fallback
    // shader's own dependencies are never consulted.
    Shader* addPass = firstPass != nullptr ? firstPass->GetDependency(core::string("AddPassShader")) : nullptr;
    Shader* baseMap = firstPass != nullptr ? firstPass->GetDependency(core::string("BaseMapShader")) : nullptr;
    if (addPass == nullptr)
        addPass = FindShaderNamed(names.addPass);
    if (baseMap == nullptr)
        baseMap = FindShaderNamed(names.baseMap);
    bool fallback = false;
    if (baseMap == nullptr)
    {
        baseMap = FindShaderNamed(kFallbackShaderName);
        fallback = true;
    }
    if (firstPass == nullptr)
    {
        firstPass = FindShaderNamed(kFallbackShaderName);
        fallback = true;
    }
    if (addPass == nullptr)
    {
        addPass = FindShaderNamed(kFallbackShaderName);
        fallback = true;
    }
    // One message covers all three shaders, however many had to fall back.
    if (fallback)
        ErrorString(kMissingTerrainEngineShaders);
    m_FirstPassShader = PPtr<Shader>(firstPass);
    m_AddPassShader = PPtr<Shader>(addPass);
    m_BaseMapShader = PPtr<Shader>(baseMap);
}

void SplatMaterials::ComputeFlags(Material* materialTemplate)
{
    m_PropertyFlags = 0;
    // Both pass shaders feed one set of flags, so a property declared by either of them is written
    // to every pass material.
    for (Shader* shader : {GetFirstPassShader(), GetAddPassShader()})
    {
        const ShaderPropertySheet* sheet = DefaultSheetOf(shader);
        if (sheet == nullptr)
            continue;
        m_PropertyFlags |= GetSplatPropertyFlags([sheet](FastPropertyName name) { return sheet->HasProperty(name); });
        if (sheet->HasProperty(s_Names.specColor))
            m_PropertyFlags |= kPassSpecColor;
        if (sheet->HasProperty(s_Names.shininess))
            m_PropertyFlags |= kPassShininess;
    }
    // Only the specular flags are taken from the base-map shader; SetupBasemapMaterial writes its
    // textures without asking for a flag.
    if (const ShaderPropertySheet* sheet = DefaultSheetOf(GetBaseMapShader()))
    {
        if (sheet->HasProperty(s_Names.specColor))
            m_PropertyFlags |= kBaseSpecColor;
        if (sheet->HasProperty(s_Names.shininess))
            m_PropertyFlags |= kBaseShininess;
    }
    if (materialTemplate != nullptr)
    {
        // The template's properties are built before HasProperty is asked about them. Its flags
        // are added to those of the shaders and remove none.
        materialTemplate->BuildProperties();
        m_PropertyFlags |= GetSplatPropertyFlags([materialTemplate](FastPropertyName name) { return materialTemplate->HasProperty(name); });
        if (materialTemplate->HasProperty(s_Names.specColor))
            m_PropertyFlags |= kPassSpecColor;
        if (materialTemplate->HasProperty(s_Names.shininess))
            m_PropertyFlags |= kPassShininess | kBaseShininess;
    }
}

void SplatMaterials::SetupSplatMaterials(TerrainData* data, Material* materialTemplate, bool force)
{
    // At least one pass exists even with no data or no alphamap, so the terrain still has a
    // first-pass material. With three alphamaps, passes 0 to 2 are kept and slots 3 to 7 emptied;
    // above eight, the loop bound caps the count.
    const int32_t passCount = data != nullptr && data->GetSplatDatabase().GetAlphamapTextureCount() > 1 ? data->GetSplatDatabase().GetAlphamapTextureCount() : 1;
    for (int32_t i = 0; i < kMaxSplatPasses; ++i)
    {
        Material*& slot = m_PassMaterials[i];
        if (i >= passCount)
        {
            DestroyMaterial(slot);
            continue;
        }
        bool isNew = false;
        if (slot == nullptr)
        {
            slot = Material::CreateMaterial(i == 0 ? GetFirstPassShader() : GetAddPassShader(), kTerrainEngineObjectHideFlags);
            // Each pass is queued one step after the one before it: if the shader's queue is 2000,
            // pass 2 gets 2002. This keeps add passes behind the first pass they build on.
            slot->SetCustomRenderQueue(slot->GetActualRenderQueue() + i);
            isNew = true;
        }
        Material& material = *slot;
        if ((isNew || force) && materialTemplate != nullptr)
        {
            // The queue is saved around the copy so that the template's properties cannot undo the
            // pass order set at creation.
            const int32_t queue = material.GetCustomRenderQueue();
            material.CopyPropertiesFromMaterial(*materialTemplate);
            material.SetCustomRenderQueue(queue);
        }
        // Layer values are written after the template's copy, so the terrain's own values win over
        // the template's for the same properties.
        if (data != nullptr)
            SetupPassLayers(material, *data, i);
        else
        {
            // Without terrain data the textures of an earlier update are cleared, so the material
            // does not keep pointing at them.
            if (Has(kHasMainTex))
                material.SetTexture(s_Names.mainTex, nullptr);
            if (Has(kHasControl))
                material.SetTexture(s_Names.control, nullptr);
            for (int32_t k = 0; k < kLayersPerSplatPass; ++k)
                ResetLayerProperties(material, k);
        }
    }
}

void SplatMaterials::SetupPassLayers(Material& material, TerrainData& data, int32_t pass)
{
    SplatDatabase& splats = data.GetSplatDatabase();
    if (Has(kHasMainTex))
        material.SetTexture(s_Names.mainTex, splats.GetBasemap());
    const Vector3f size = data.GetHeightmap().GetSize();
    const float sx = size.x, sz = size.z;
    // Pass 0 exists even when there are no alphamaps, hence the range check before the texture is
    // fetched.
    if (Has(kHasControl))
        material.SetTexture(s_Names.control, pass < splats.GetAlphamapTextureCount() ? splats.GetAlphamapTexture(pass) : nullptr);
    // Gathers over the four slots whether this pass has a normal map at all; a layer counts only
    // if the flags include its normal slot.
    bool normalMapped = false;
    const dynamic_array<SplatPrototype>& layers = splats.GetSplatPrototypes();
    for (int32_t k = 0; k < kLayersPerSplatPass; ++k)
    {
        // Layers are dealt out four to a pass, so slot 2 of pass 1 shows layer 1 × 4 + 2 = 6.
        const size_t j = size_t(pass) * kLayersPerSplatPass + size_t(k);
        if (j >= layers.size())
        {
            // A slot past the last layer is reset, otherwise a removed layer's texture and values
            // would remain in the material.
            ResetLayerProperties(material, k);
            continue;
        }
        const SplatPrototype& layer = layers[j];
        Texture2D* texture = ResolveReference(layer.texture);
        if (Has(LayerFlag(kLayerSplat, k)))
        {
            material.SetTexture(s_Names.layers[kLayerSplat][k], texture);
            // The scale is the number of tiles across the terrain: 500 units with tiles of 25 give
            // 20. The offset becomes a fraction of a tile: 5 units give 5 / 500 × 20 = 0.2.
            const float scale[2] = {sx / layer.tileSize.x, sz / layer.tileSize.y};
            const float offset[2] = {layer.tileOffset.x / sx * scale[0], layer.tileOffset.y / sz * scale[1]};
            material.SetTextureScaleAndOffset(s_Names.layers[kLayerSplat][k], scale, offset);
        }
        if (Has(LayerFlag(kLayerNormal, k)))
        {
            Texture2D* normalMap = ResolveReference(layer.normalMap);
            material.SetTexture(s_Names.layers[kLayerNormal][k], normalMap);
            normalMapped = normalMapped || normalMap != nullptr;
        }
        if (Has(LayerFlag(kLayerSpecular, k)))
            material.SetVector(s_Names.layers[kLayerSpecular][k], Vector4f(layer.specularMetallic.x, layer.specularMetallic.y, layer.specularMetallic.z, 0.0f));
        // One vector of the prototype holds both values: x, y and z are the specular colour and w
        // is the metallic value.
        if (Has(LayerFlag(kLayerMetallic, k)))
            material.SetFloat(s_Names.layers[kLayerMetallic][k], layer.specularMetallic.w);
        if (Has(LayerFlag(kLayerSmoothness, k)))
        {
            // A texture with alpha carries the smoothness itself.
            const bool alphaSmoothness = texture != nullptr && HasAlphaTextureFormat(texture->GetTextureFormat());
            material.SetFloat(s_Names.layers[kLayerSmoothness][k], alphaSmoothness ? 1.0f : layer.smoothness);
        }
    }
    // Written only when it changes, as a keyword set that stays equal is not set again.
    if (normalMapped != material.IsKeywordEnabled(kNormalMapKeyword))
    {
        if (normalMapped)
            material.EnableKeyword(kNormalMapKeyword);
        else
            material.DisableKeyword(kNormalMapKeyword);
    }
}

// Gives an unused slot neutral values, guarded by the same flags that SetupPassLayers uses, so
// whatever that method can set is also cleared here.
void SplatMaterials::ResetLayerProperties(Material& material, int32_t slot)
{
    if (Has(LayerFlag(kLayerSplat, slot)))
        material.SetTexture(s_Names.layers[kLayerSplat][slot], nullptr);
    if (Has(LayerFlag(kLayerNormal, slot)))
        material.SetTexture(s_Names.layers[kLayerNormal][slot], nullptr);
    if (Has(LayerFlag(kLayerSpecular, slot)))
        material.SetVector(s_Names.layers[kLayerSpecular][slot], Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    if (Has(LayerFlag(kLayerMetallic, slot)))
        material.SetFloat(s_Names.layers[kLayerMetallic][slot], 0.0f);
    if (Has(LayerFlag(kLayerSmoothness, slot)))
        material.SetFloat(s_Names.layers[kLayerSmoothness][slot], 1.0f);
}

void SplatMaterials::SetupBasemapMaterial(TerrainData* data, Material* materialTemplate, bool force)
{
    Shader* shader = GetBaseMapShader();
    // Unlike the passes, the base-map material exists only while there is terrain data, since both
    // of its textures come from there.
    if (shader == nullptr || data == nullptr)
    {
        DestroyMaterial(m_BaseMapMaterial);
        return;
    }
    if (m_BaseMapMaterial == nullptr)
    {
        m_BaseMapMaterial = Material::CreateMaterial(shader, kTerrainEngineObjectHideFlags);
        // A new material needs the template's values even if the template itself has not changed.
        force = true;
    }
    Material& material = *m_BaseMapMaterial;
    // The second map goes to the metallic property if any layer slot is metallic, otherwise to the
    // specular one. The choice depends on flags from ComputeFlags.
    const FastPropertyName metallicProperty = UsesMetallic() ? s_Names.metallicTex : s_Names.specularTex;
    if (force && materialTemplate != nullptr)
    {
        material.CopyPropertiesFromMaterial(*materialTemplate);
        // Entries with no texture, scale (1, 1) and offset (0, 0), which the writes below fill.
        TovanPropertySheet::TexEnvMap& saved = material.GetSavedProperties().m_TexEnvs;
        saved.emplace(s_Names.mainTex, TovanTexEnv());
        saved.emplace(metallicProperty, TovanTexEnv());
    }
    SplatDatabase& splats = data->GetSplatDatabase();
    material.SetTexture(s_Names.mainTex, splats.GetBasemap());
    material.SetTexture(metallicProperty, splats.GetMetallicMap());
}

void SplatMaterials::SetLegacySpecular(const uint8_t color[4], float shininess)
{
    // Bytes are mapped to 0 .. 1, so 255 becomes 1.0 and 51 becomes 0.2.
    const Vector4f value(color[0] / 255.0f, color[1] / 255.0f, color[2] / 255.0f, color[3] / 255.0f);
    for (Material* material : m_PassMaterials)
    {
        if (material == nullptr)
            break;
        if (Has(kPassSpecColor))
            material->SetVector(s_Names.specColor, value);
        if (Has(kPassShininess))
            material->SetFloat(s_Names.shininess, shininess);
    }
    // The base-map material is absent without terrain data, while the passes above still take the
    // legacy values.
    if (m_BaseMapMaterial == nullptr)
        return;
    if (Has(kBaseSpecColor))
        m_BaseMapMaterial->SetVector(s_Names.specColor, value);
    if (Has(kBaseShininess))
        m_BaseMapMaterial->SetFloat(s_Names.shininess, shininess);
}
