#include "Runtime/Settings/SettingsBindingBlocks.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/Settings/BootConfigDataBindings.h"
#include "Runtime/Settings/QualitySettingsBindings.h"
#include "Runtime/Settings/SystemInfoBindings.h"
#include "Runtime/Settings/TimeBindings.h"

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

void InstallSettingsBindingBlocks() { AddBindingBlockRegistration(&RegisterSettingsBindingBlocks); }
void RemoveSettingsBindingBlocks() { RemoveBindingBlockRegistration(&RegisterSettingsBindingBlocks); }
