#include "Runtime/Graphics/GUI/GUITexturesWiring.h"
#include "Runtime/Camera/CameraRender/CameraRenderRoad.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/Graphics/GUI/GUIElementBindings.h"
#include "Runtime/Graphics/GUI/GUILayer.h"

void InstallGUITexturesWiring()
{
    InstallHook(GetCameraRenderHooks().renderGUILayer, &RenderCameraGUILayer);
    AddBindingBlockRegistration(&RegisterGUIElementBindings);
}

void RemoveGUITexturesWiring()
{
    RemoveBindingBlockRegistration(&RegisterGUIElementBindings);
    ClearHook(GetCameraRenderHooks().renderGUILayer);
}
