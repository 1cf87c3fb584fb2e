#pragma once
// What the frame asks of the procedural material module through GetProceduralMaterials: once a
// frame, before rendering, step the materials' generation. The base class does nothing: it
// answers while the module does not run. Main thread only.
#include "Runtime/Core/Modules/ModuleInterfaces.h"

class ProceduralMaterialsInterface
{
public:
    virtual ~ProceduralMaterialsInterface() = default;
    virtual void UpdateMaterials() {}
};

// The module's implementation, or the base class while the module does not run.
inline ProceduralMaterialsInterface& GetProceduralMaterials()
{
    static ProceduralMaterialsInterface s_NoMaterials;
    ProceduralMaterialsInterface* materials = GetProceduralMaterialsInterface();
    return materials != nullptr ? *materials : s_NoMaterials;
}
