/*
 * Keeps the global slots of the manager context in step with the live managers. A manager enters a
 * slot by being registered or by being created for an empty one, and leaves its slots in
 * MainThreadCleanup. Creation fills gaps only, so managers that are to be kept must be registered
 * before it runs. Validation counts live objects and does not look at what the slots hold.
 */
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(GameManager, {.persistentTypeID = 9, .isAbstract = true, .awakeQueueList = kAwakeQueueGameManagers})
IMPLEMENT_OBJECT_CLASS(LevelGameManager, {.persistentTypeID = 3, .isAbstract = true})
IMPLEMENT_OBJECT_CLASS(GlobalGameManager, {.persistentTypeID = 6, .isAbstract = true})

// Neither base stores anything of its own; concrete managers start their transfer with these.
template<class TransferFunction>
void LevelGameManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

template<class TransferFunction>
void GlobalGameManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

IMPLEMENT_TRANSFERS(LevelGameManager)
IMPLEMENT_TRANSFERS(GlobalGameManager)

void GameManager::MainThreadCleanup()
{
    ManagerContext& context = GetManagerContext();
    // No break after a match, since one manager may sit in several slots; a slot left filled would
    // point to a destroyed object.
    for (Object*& manager : context.managers)
        if (manager == this)
            manager = nullptr;
    Super::MainThreadCleanup();
}

void CreateMissingGlobalGameManagers()
{
    ManagerContext& context = GetManagerContext();
    for (int32_t slot = 0; slot < kGlobalManagerCount; ++slot)
    {
        const RTTI* type = context.managerTypes[slot];
        if (context.managers[slot] != nullptr || type == nullptr)
            continue;
        Object* manager = Object::Produce(type, type, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault);
        if (manager == nullptr)
            continue;
        // Defaults are set before the manager awakens, and the slot is filled last, so code run by
        // these calls still finds the slot empty.
        manager->Reset();
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        manager->SetName(type->className);
        context.managers[slot] = manager;
    }
}

void RegisterGlobalGameManager(Object* manager)
{
    if (manager == nullptr || !manager->Is<GlobalGameManager>())
        return;
    ManagerContext& context = GetManagerContext();
    const RTTI* type = manager->GetType();
    for (int32_t slot = 0; slot < kGlobalManagerCount; ++slot)
    {
        // The class must match exactly: a manager of a derived class does not go into its base's
        // slot, whereas ValidateGlobalGameManagers counts derived ones too.
        if (context.managerTypes[slot] != type)
            continue;
        // Registering the manager that already holds the slot logs nothing.
        if (context.managers[slot] != nullptr && context.managers[slot] != manager)
            ErrorStringFormat("GlobalGameManager of type '%s' already exists.", type->className);
        context.managers[slot] = manager;
        return;
    }
}

void ValidateGlobalGameManagers()
{
    dynamic_array<Object*, 16> managers(kMemTempAlloc);
    Object::FindObjectsOfType(GameManager::GetTypeStatic(), managers);
    const ManagerContext& context = GetManagerContext();
    core::string message(kMemTempAlloc);
    for (int32_t slot = 0; slot < kGlobalManagerCount; ++slot)
    {
        const RTTI* type = context.managerTypes[slot];
        if (type == nullptr)
            continue;
        int count = 0;
        for (Object* manager : managers)
            count += manager->IsDerivedFrom(type) ? 1 : 0;
        if (count == 0)
            message += FormatString("No managers are loaded of type: %s\n", type->className);
        else if (count > 1)
            message += FormatString("Multiple managers are loaded of type: %s\n", type->className);
    }
    // All findings go out as one log entry.
    if (!message.empty())
        ErrorString(message.c_str());
}
