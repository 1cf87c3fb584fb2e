#include "Runtime/Camera/GUI/GUITexturesWiring.h"
#include "Runtime/Camera/CameraRender/CameraRenderRoad.h"
#include "Runtime/Camera/CameraRender/ScriptTextureDraws.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/Camera/GUI/GUIElementBindings.h"
#include "Runtime/Camera/GUI/GUILayer.h"
#include "Runtime/Camera/GUI/GUITextureDrawing.h"

void InstallGUITexturesWiring()
{
    AddBindingBlockRegistration(&RegisterGUIElementBindings);
}

void RemoveGUITexturesWiring()
{
    RemoveBindingBlockRegistration(&RegisterGUIElementBindings);
}
