/*
 * Adds RegisterGUIElementBindings to the binding block registrations and removes it again, naming
 * the same function both times.
 */
#include "Runtime/Camera/GUI/GUITexturesWiring.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/Camera/GUI/GUIElementBindings.h"

void InstallGUITexturesWiring()
{
    AddBindingBlockRegistration(&RegisterGUIElementBindings);
}

void RemoveGUITexturesWiring()
{
    RemoveBindingBlockRegistration(&RegisterGUIElementBindings);
}
