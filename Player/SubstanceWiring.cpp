/*
 * Connects procedural materials to the engine in three steps, the interface, the class with its
 * copy function and the script bindings, and takes them down in reverse order.
 */
#include "Player/SubstanceWiring.h"
#include "Modules/Substance/Assets/ProceduralMaterial.h"
#include "Modules/Substance/Scripting/ProceduralBindings.h"
#include "Modules/Substance/SubstanceInterface.h"
#include "Modules/Substance/SubstanceSystem.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/ShaderRuntime/Material.h"

void InstallSubstanceWiring()
{
    InstallProceduralMaterialsInterface();
    SetProceduralMaterialClass(ProceduralMaterial::GetTypeStatic(), &ProceduralMaterial::CreateInstanceCopy);
    AddBindingBlockRegistration(&RegisterProceduralBindings);
}

void RemoveSubstanceWiring()
{
    RemoveBindingBlockRegistration(&RegisterProceduralBindings);
    // Class and copy function are cleared together, so neither stays set alone.
    SetProceduralMaterialClass(nullptr, nullptr);
    RemoveProceduralMaterialsInterface();
}
