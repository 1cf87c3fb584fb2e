#pragma once
// The global manager of the game's script assemblies (manager-context slot 5): the assembly file
// names written by the build, the loaded images indexed like them, and the script tables of its
// base. Created like every global manager when the global managers are loaded.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Mono/ScriptingManager.h"

class MonoManager : public ScriptingManager
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(MonoManager, ScriptingManager)
public:
    MonoManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~MonoManager() override;

    const dynamic_array<core::string>& GetAssemblyNames() const { return m_AssemblyNames; }
    const dynamic_array<ScriptingImagePtr>& GetAssemblyImages() const { return m_AssemblyImages; }

private:
    dynamic_array<ScriptingImagePtr> m_AssemblyImages;
    dynamic_array<core::string> m_AssemblyNames;
    dynamic_array<int32_t> m_AssemblyTypes;
};

MonoManager& GetMonoManager();
MonoManager& GetMonoManagerInstance();
// Null before the manager exists.
MonoManager* GetMonoManagerPtr();
