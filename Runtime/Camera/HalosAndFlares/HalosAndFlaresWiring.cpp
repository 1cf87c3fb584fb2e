/*
 * Opens the flare manager and registers the lens flare script calls; removal closes the manager
 * first, then takes the same registration back.
 */
#include "Runtime/Camera/HalosAndFlares/HalosAndFlaresWiring.h"
#include "Runtime/Camera/HalosAndFlares/FlareManager.h"
#include "Runtime/Camera/HalosAndFlares/LensFlareBindings.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"

void InstallHalosAndFlaresWiring()
{
    FlareManager::Open();
    AddBindingBlockRegistration(&RegisterLensFlareBindings);
}

void RemoveHalosAndFlaresWiring()
{
    FlareManager::Close();
    RemoveBindingBlockRegistration(&RegisterLensFlareBindings);
}
