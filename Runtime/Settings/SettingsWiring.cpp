/*
 * Connects the settings layer to script start-up and shader time by handing over function
 * pointers: one that registers four binding groups, and one that answers the time query.
 */
#include "Runtime/Settings/SettingsWiring.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/Settings/BootConfigDataBindings.h"
#include "Runtime/Settings/QualitySettingsBindings.h"
#include "Runtime/Settings/SystemInfoBindings.h"
#include "Runtime/Settings/TimeBindings.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/Shaders/ShaderTimeParams.h"

namespace
{
void RegisterSettingsBindingBlocks()
{
    RegisterTimeBindings();
    RegisterQualitySettingsBindings();
    RegisterBootConfigDataBindings();
    RegisterSystemInfoBindings();
}
}

void InstallSettingsWiring()
{
    AddBindingBlockRegistration(&RegisterSettingsBindingBlocks);
    SetShaderTimeQuery(&QueryShaderTimeValues);
}

void RemoveSettingsWiring()
{
    // Undoes the installation in reverse order; the removal below must pass the same function that
    // was added.
    SetShaderTimeQuery(nullptr);
    RemoveBindingBlockRegistration(&RegisterSettingsBindingBlocks);
}
