#include "Runtime/Graphics/GUI/GUITexturesWiring.h"
#include "Runtime/Camera/CameraRender/CameraRenderRoad.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Graphics/GUI/GUILayer.h"

void InstallGUITexturesWiring()
{
    InstallHook(GetCameraRenderHooks().renderGUILayer, &RenderCameraGUILayer);
}

void RemoveGUITexturesWiring()
{
    ClearHook(GetCameraRenderHooks().renderGUILayer);
}
