#pragma once
// A new kit with a reset manager in its slot, as class initialisation and a loaded game leave
// them; and their removal. Tests and benchmarks start each world from here.
#include "Modules/Physics/PhysicsManager.h"
#include "Runtime/Objects/ManagerContext.h"

inline PhysicsManager* StartFreshPhysics()
{
    // The class registry initialised the class already: the kit is made anew.
    PhysicsManager::CleanupClass();
    PhysicsManager::InitializeClass();
    PhysicsManager* manager = NewObject<PhysicsManager>();
    manager->Reset();
    SetManagerInContext(kPhysicsManagerSlot, manager);
    manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    return manager;
}

inline void StopPhysics(PhysicsManager* manager)
{
    SetManagerInContext(kPhysicsManagerSlot, nullptr);
    DestroySingleObject(manager);
    PhysicsManager::CleanupClass();
}
