#include "Player/SubstanceWiring.h"
#include "Modules/Substance/Assets/ProceduralMaterial.h"
#include "Modules/Substance/Scripting/ProceduralBindings.h"
#include "Modules/Substance/Scripting/ProceduralMaterialControl.h"
#include "Modules/Substance/SubstanceLoading.h"
#include "Modules/Substance/SubstanceSystem.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/Core/Modules/ProceduralMaterialsInterface.h"
#include "Runtime/Graphics/Texture/Texture.h"

namespace
{
class SubstanceFrameUpdate final : public ProceduralMaterialsInterface
{
public:
    void UpdateMaterials() override { UpdateProceduralMaterials(); }
};
SubstanceFrameUpdate s_SubstanceFrameUpdate;
} // namespace

void InstallSubstanceWiring()
{
    SetProceduralMaterialsInterface(&s_SubstanceFrameUpdate);
    InstallProceduralLoading();
    SetProceduralMaterialClass(ProceduralMaterial::GetTypeStatic(), &ProceduralMaterial::CreateInstanceCopy);
    InstallHook(GetProceduralTextureHooks().rebuildAllMaterials, &RebuildAllMaterials);
    AddBindingBlockRegistration(&RegisterProceduralBindings);
}

void RemoveSubstanceWiring()
{
    RemoveBindingBlockRegistration(&RegisterProceduralBindings);
    ClearHook(GetProceduralTextureHooks().rebuildAllMaterials);
    SetProceduralMaterialClass(nullptr, nullptr);
    RemoveProceduralLoading();
    if (GetProceduralMaterialsInterface() == &s_SubstanceFrameUpdate)
        SetProceduralMaterialsInterface(nullptr);
}
