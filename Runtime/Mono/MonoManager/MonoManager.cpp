#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Objects/ManagerContext.h"

IMPLEMENT_OBJECT_CLASS(MonoManager, {.persistentTypeID = 116})

MonoManager::MonoManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode)
    , m_AssemblyImages(kMemMono)
    , m_AssemblyNames(kMemMono)
    , m_AssemblyTypes(kMemDynamicArray)
{
}

MonoManager::~MonoManager() = default;

MonoManager* GetMonoManagerPtr()
{
    return static_cast<MonoManager*>(GetManagerFromContext(kMonoManagerSlot));
}

MonoManager& GetMonoManager()
{
    return *GetMonoManagerPtr();
}

MonoManager& GetMonoManagerInstance()
{
    return GetMonoManager();
}
