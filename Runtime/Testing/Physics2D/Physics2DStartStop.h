#pragma once
// The 2D module started as the engine starts it (manager, then the settings class's world), with
// a reset settings object in its slot as a loaded game leaves it; and the reverse. Tests and
// benchmarks of 2D physics build their scenes from here.
#include "Modules/Physics2D/Physics2DManager.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/Physics2DSetup.h"
#include "Runtime/Objects/ManagerContext.h"

inline Physics2DSettings* StartFreshPhysics2D()
{
    // The class registry may have initialised the class already: the module is made anew.
    Physics2DSettings::CleanupClass();
    DestroyPhysics2DManager();
    CreatePhysics2DManager();
    Physics2DSettings::InitializeClass();
    Physics2DSettings* settings = NewObject<Physics2DSettings>();
    settings->Reset();
    SetManagerInContext(kPhysics2DSettingsSlot, settings);
    settings->AwakeFromLoad(kDefaultAwakeFromLoad);
    return settings;
}

inline void StopPhysics2D(Physics2DSettings* settings)
{
    SetManagerInContext(kPhysics2DSettingsSlot, nullptr);
    DestroySingleObject(settings);
    Physics2DSettings::CleanupClass();
    DestroyPhysics2DManager();
}
