/*
 * Answers the GI code's questions about renderers, terrains and materials, and makes colours for
 * debug views. The lightmap queries try an object as a mesh renderer first and as a terrain
 * second, and leave the output untouched when it is neither. The collectors append to the caller's
 * array without clearing it. The texture lookups write defaults first and overwrite them only when
 * the material has the property. No state is kept here: the colour generator advances a state that
 * the caller owns.
 */
#include "Runtime/GI/Enlighten/Inputs/GIMaterialHelpers.h"
#include "Runtime/GI/Enlighten/Inputs/GIObjectLookup.h"
#include "Runtime/Core/Modules/TerrainModuleInterface.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/ShaderRuntime/Material.h"

bool MaterialContributesEmissionToGI(const Material& material, bool includeRealtime)
{
    // The black flag is tested inside both helpers, so a material with both emissive flags and the
    // black flag fails either way.
    if (IsBakedEmissive(material))
        return true;
    return includeRealtime && IsRealtimeEmissive(material);
}

bool GetLightmapIndex(Object* object, int32_t which, int32_t& index)
{
    if (MeshRenderer* renderer = AsMeshRenderer(object))
    {
        const RendererData& data = renderer->GetRendererData();
        // Only 0 selects the baked index; every other value of which reads the realtime one.
        const uint16_t stored = which == 0 ? data.lightmapIndex : data.realtimeLightmapIndex;
        index = stored == 0xFFFF ? -1 : int32_t(stored);
        return true;
    }
    if (Object* terrain = AsTerrain(object))
    {
        // The mask brings the module's answer to the 16 bits that renderers store, so -1 becomes
        // 0xFFFF and is then reported as -1 again, while 5 stays 5.
        const int32_t stored = GetTerrainModule().GetTerrainLightmapIndex(terrain, which) & 0xFFFF;
        index = stored == 0xFFFF ? -1 : stored;
        return true;
    }
    return false;
}

bool GetLightmapScaleOffset(Object* object, int32_t which, Vector4f& scaleOffset)
{
    if (MeshRenderer* renderer = AsMeshRenderer(object))
    {
        scaleOffset = renderer->GetLightmapScaleOffset(which == 0 ? kBakedLightmap : kRealtimeLightmap);
        return true;
    }
    if (Object* terrain = AsTerrain(object))
    {
        float st[4];
        GetTerrainModule().GetTerrainLightmapScaleOffset(terrain, which, st);
        scaleOffset = Vector4f(st[0], st[1], st[2], st[3]);
        return true;
    }
    return false;
}

int32_t CollectRendererMaterials(Renderer* renderer, dynamic_array<Material*>& materials)
{
    if (renderer == nullptr)
        return 0;
    int32_t appended = 0;
    for (int32_t slot = 0; slot < renderer->GetMaterialCount(); ++slot)
    {
        const InstanceID id = renderer->GetMaterial(slot).GetInstanceID();
        if (id == kInstanceIDNone)
            continue;
        // Unset slots and ids that do not resolve to a material are skipped, so array positions do
        // not match slot numbers: slots A, none, B append A, B and answer 2.
        Object* object = DereferenceInstanceID(id);
        if (object == nullptr || !object->Is<Material>())
            continue;
        materials.push_back(static_cast<Material*>(object));
        ++appended;
    }
    return appended;
}

int32_t CollectTerrainMaterials(Object* terrain, dynamic_array<Material*>& materials)
{
    Material* material = terrain != nullptr ? GetTerrainModule().GetTerrainBaseMapMaterial(terrain) : nullptr;
    if (material == nullptr)
        return 0;
    materials.push_back(material);
    return 1;
}

void InitGITextureProperty(GITextureProperty& property, Texture* texture)
{
    property.texture = texture;
    property.scale[0] = property.scale[1] = 1.0f;
    property.offset[0] = property.offset[1] = 0.0f;
}

void GetGITextureProperty(GITextureProperty& property, Material& material, FastPropertyName name)
{
    InitGITextureProperty(property);
    const TovanPropertySheet::TexEnvMap& textures = material.GetSavedProperties().m_TexEnvs;
    TovanPropertySheet::TexEnvMap::const_iterator found = textures.find(name);
    // A missing property keeps the null texture, scale 1 and offset 0 set above.
    if (found == textures.end())
        return;
    property.texture = material.GetTexture(name);
    property.scale[0] = found->second.m_Scale[0];
    property.scale[1] = found->second.m_Scale[1];
    property.offset[0] = found->second.m_Offset[0];
    property.offset[1] = -found->second.m_Offset[1];
}

void GetGITextureProperty(GITextureProperty& property, Material& material, const char* name)
{
    GetGITextureProperty(property, material, FastPropertyName::FromName(name));
}

ColorRGBAf AverageColorWithBytes(const uint8_t bytes[4], const ColorRGBAf& color)
{
    // A byte of 255 with a component of 0.5 gives (1 + 0.5) / 2 = 0.75. The fourth byte and the
    // colour's alpha are not read.
    return ColorRGBAf((bytes[0] / 255.0f + color.r) / 2.0f, (bytes[1] / 255.0f + color.g) / 2.0f, (bytes[2] / 255.0f + color.b) / 2.0f, 1.0f);
}

namespace
{
uint32_t XorshiftStep(XorshiftColorState& s)
{
    // Shifts the four words down and mixes a new w. From x = 1 and the rest 0, t is 2049 and the
    // new w is 2057. An all-zero state only ever yields 0, so the caller must seed at least one
    // word.
    const uint32_t t = s.x ^ (s.x << 11);
    s.x = s.y;
    s.y = s.z;
    s.z = s.w;
    s.w = s.w ^ (s.w >> 19) ^ t ^ (t >> 8);
    return s.w;
}
}

ColorRGBAf NextRandomDebugColor(XorshiftColorState& state, const ColorRGBAf* mixWith)
{
    // Separate statements fix the order of the steps; as constructor arguments their evaluation
    // order would be unspecified and the colours could differ between compilers.
    const uint32_t first = XorshiftStep(state);
    const uint32_t second = XorshiftStep(state);
    const uint32_t third = XorshiftStep(state);
    // The scale is 1 / 2^23. The largest masked value, 8388607, is exact in a float, so each
    // fraction lies in [0, 1).
    const float scale = 1.0f / 8388608.0f;
    ColorRGBAf color(float(third & 0x7FFFFF) * scale, float(second & 0x7FFFFF) * scale, float(first & 0x7FFFFF) * scale, 1.0f);
    if (mixWith != nullptr)
    {
        color.r = (color.r + mixWith->r) * 0.5f;
        color.g = (color.g + mixWith->g) * 0.5f;
        color.b = (color.b + mixWith->b) * 0.5f;
    }
    return color;
}

void* NotifyAuxiliaryModule()
{
    return nullptr;
}
