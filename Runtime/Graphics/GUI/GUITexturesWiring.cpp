/*
 * Connects GUI drawing to the camera code through two hook slots and registers the GUI script
 * bindings. Removal undoes the same three steps in reverse order, so a step added to one function
 * needs its counterpart in the other.
 */
#include "Runtime/Graphics/GUI/GUITexturesWiring.h"
#include "Runtime/Camera/CameraRender/CameraRenderRoad.h"
#include "Runtime/Camera/CameraRender/ScriptTextureDraws.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/Graphics/GUI/GUIElementBindings.h"
#include "Runtime/Graphics/GUI/GUILayer.h"
#include "Runtime/Graphics/GUI/GUITextureDrawing.h"

void InstallGUITexturesWiring()
{
    InstallHook(GetCameraRenderHooks().renderGUILayer, &RenderCameraGUILayer);
    InstallHook(GetScriptTextureDrawHooks().drawGUITexture, &DrawGUITexture);
    AddBindingBlockRegistration(&RegisterGUIElementBindings);
}

void RemoveGUITexturesWiring()
{
    RemoveBindingBlockRegistration(&RegisterGUIElementBindings);
    ClearHook(GetScriptTextureDrawHooks().drawGUITexture);
    ClearHook(GetCameraRenderHooks().renderGUILayer);
}
