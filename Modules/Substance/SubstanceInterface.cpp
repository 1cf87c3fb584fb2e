#include "Modules/Substance/SubstanceInterface.h"
#include "Modules/Substance/Scripting/ProceduralMaterialControl.h"
#include "Modules/Substance/SubstanceSystem.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Scene/ProceduralMaterials.h"

namespace
{
// Loads wait for procedural generation: the preload manager runs the system's update while it is
// processing, and a load operation counts as finished only once it is not.
class SubstanceInterface final : public ProceduralMaterialsInterface
{
public:
    bool IsGenerating() override
    {
        SubstanceSystem* system = GetSubstanceSystem();
        return system != nullptr && system->IsProcessing();
    }
    void UpdateWhileLoading(bool skipAnimatedMaterials) override
    {
        if (SubstanceSystem* system = GetSubstanceSystem())
            system->Update(skipAnimatedMaterials);
    }
    // A stamp each material copies when it is made; never lowered.
    void StampLoad() override
    {
        if (SubstanceSystem* system = GetSubstanceSystem())
            ++system->loadCounter;
    }
    void WaitForAll() override
    {
        if (SubstanceSystem* system = GetSubstanceSystem())
            system->WaitForAll();
    }
    void RebuildAllMaterials(bool unload, bool reload) override { ::RebuildAllMaterials(unload, reload); }
};
SubstanceInterface s_Interface;
}

void InstallProceduralMaterialsInterface()
{
    SetProceduralMaterialsInterface(&s_Interface);
}

void RemoveProceduralMaterialsInterface()
{
    if (GetProceduralMaterialsInterface() == &s_Interface)
        SetProceduralMaterialsInterface(nullptr);
}
