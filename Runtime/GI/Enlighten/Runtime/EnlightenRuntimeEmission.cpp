// The runtime manager's material changes: a renderer's emission colour set directly in its
// system's dynamic materials, and renderers' systems queued for their albedo and emission to be
// rendered again.
#include "External/GIKit/EnlightenData.h"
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
    const Geo::GeoGuid material = {renderer->instanceHash.GetWord64(0), renderer->instanceHash.GetWord64(1)};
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
