// The runtime manager's material work: its systems' albedo and emission drawn with the Meta
// pass, a renderer's emission colour set directly in its system's dynamic materials, and
// renderers' systems queued for their albedo and emission to be drawn again.
#include "External/GIKit/EnlightenData.h"
#include "Runtime/GI/Enlighten/GIGuid.h"
#include "Runtime/GI/Enlighten/Inputs/GIAlbedoRenderer.h"
#include "Runtime/GI/Enlighten/Inputs/GIEnvironment.h"
#include "Runtime/GI/Enlighten/Runtime/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/Runtime/GIRuntimeInputs.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Scene/Lightmaps/EnlightenSceneMapping.h"

bool EnlightenRuntimeManager::SetRendererEmissive(int32_t rendererInstanceID, const ColorRGBAf& colour)
{
    const EnlightenSceneMapping* mapping = m_Inputs.SceneMapping();
    const EnlightenRendererInformation* renderer = mapping != nullptr ? mapping->FindRendererInformation(rendererInstanceID) : nullptr;
    if (renderer == nullptr || renderer->systemId < 0 || static_cast<size_t>(renderer->systemId) >= mapping->GetSystems().size())
        return false;
    const EnlightenSystemInformation& system = mapping->GetSystems()[static_cast<size_t>(renderer->systemId)];
    RadiosityData* data = m_DataStore.FindSystemData(system.radiositySystemHash);
    if (data == nullptr)
        return false;
    Enlighten::DynamicMaterialWorkspace* materials = data->GetDynamicMaterialWorkspace();
    if (materials == nullptr || data->GetEmissiveBuffer() == nullptr || data->GetEmissiveTextureData() == nullptr || data->materialData == nullptr)
        return false;
    // The renderer's instance hash names its material in the system.
    const Geo::GeoGuid material = GuidOf(renderer->instanceHash);
    const float linear[3] = {GIGammaToLinear(colour.r), GIGammaToLinear(colour.g), GIGammaToLinear(colour.b)};
    if (!Enlighten::InitialiseMaterialEmissiveAsDynamic(materials, material) || !Enlighten::SetMaterialEmissiveColour(materials, material, linear))
        return false;
    // The emissive buffer itself is rebuilt with the new colour when the system's albedo is
    // issued next: a solve may be reading it now.
    m_PendingApply.InsertUnique(system.inputSystemHash);
    return true;
}

bool EnlightenRuntimeManager::UpdateRendererGIMaterials(int32_t rendererInstanceID)
{
    const EnlightenSceneMapping* mapping = m_Inputs.SceneMapping();
    const Hash128 system = mapping != nullptr ? mapping->GetInputSystemHashOfRenderer(rendererInstanceID) : Hash128();
    if (system == Hash128())
        return false;
    m_PendingRender.InsertUnique(system);
    return true;
}

void EnlightenRuntimeManager::UpdateAllGIMaterials()
{
    for (const auto& system : m_KitSystems)
        m_PendingRender.InsertUnique(system.first);
}

bool EnlightenRuntimeManager::RenderSystemAlbedo(const Hash128& inputSystemHash)
{
    auto found = m_SystemMap.find(inputSystemHash);
    const EnlightenSceneMapping* mapping = m_Inputs.SceneMapping();
    if (found == m_SystemMap.end() || mapping == nullptr)
        return false;
    RadiosityData* data = m_DataStore.FindSystemData(found->second);
    if (data == nullptr || data->GetAlbedoTextureData() == nullptr || data->GetEmissiveTextureData() == nullptr ||
        data->GetDynamicMaterialWorkspace() == nullptr)
        return false;
    const int32_t systemIndex = mapping->FindSystemIndex(inputSystemHash);
    if (systemIndex < 0)
        return false;
    const EnlightenSystemInformation& system = mapping->GetSystems()[static_cast<size_t>(systemIndex)];
    MetaPassObjectList objects(kMemTempAlloc);
    for (uint32_t i = system.rendererIndex; i < system.rendererIndex + system.rendererSize && i < mapping->GetRenderers().size(); ++i)
    {
        const EnlightenRendererInformation& renderer = mapping->GetRenderers()[i];
        MetaPassObject object = {};
        object.instanceID = renderer.renderer;
        object.lightmapScaleOffset = renderer.dynamicLightmapSTInSystem;
        object.textureScale[0] = object.textureScale[1] = 1.0f;
        objects.push_back(object);
    }
    int32_t width = 0, height = 0;
    data->GetTextureSize(&width, &height);
    if (width <= 0 || height <= 0)
        return false;
    // Drawn at twice the size, reduced once and dilated once into the system's images.
    if (!RenderGIAlbedo(2 * width, 2 * height, objects, data->GetAlbedoTextureData(), 1, 1, kGIMetaOutputAlbedo, true, data->chartMap))
        return false;
    return RenderGIEmission(2 * width, 2 * height, objects, data->GetEmissiveTextureData(), 1, 1, kGIMetaOutputRealtimeEmission, true, data->chartMap);
}
