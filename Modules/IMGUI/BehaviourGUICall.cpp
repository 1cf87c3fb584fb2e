// One behaviour's OnGUI inside a GUI pass: the clip root and the id list around it, the managed
// begin and end of the script side's GUI, and the exception path.
#include "Modules/IMGUI/GUIManager.h"
#include "Modules/IMGUI/IMGUIScriptCache.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingExceptionLogging.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Objects/IdMap.h"

// Resolves the behaviour, its script instance and the display's state before anything is opened,
// so a failed lookup returns false with nothing to unwind. After that the clip stack, the id list
// and the managed side are opened in that order, and the normal path closes them in reverse. The
// result tells whether the event stands as used once the call is over.
bool DoBehaviourGUI(int32_t display, ControlIDList* idList, int32_t useGUILayout, int32_t skin, ScriptingMethodPtr method,
    int32_t instanceID)
{
    if (GetGUIGlobalState().suspended)
        return false;
    Object* object = DereferenceInstanceID(instanceID);
    MonoBehaviour* behaviour = object != nullptr && object->Is<MonoBehaviour>() ? static_cast<MonoBehaviour*>(object) : nullptr;
    ScriptingObjectPtr instance = behaviour != nullptr ? behaviour->GetInstance() : nullptr;
    GUIState* state = GetGUIStateForDisplay(display);
    if (state == nullptr || instance == nullptr || method == nullptr)
        return false;

    state->clipState.BeginOnGUI(*state->event);
    state->BeginOnGUI(idList);
    CallBeginGUI(skin, instanceID, useGUILayout);

    ScriptingInvocation invocation(method);
    invocation.target = instance;
    // Invoke hands the exception back instead of logging it, because CallEndGUIFromException first
    // decides whether it counts as handled; only an unhandled one is logged below.
    invocation.logExceptions = false;
    ScriptingExceptionPtr exception = nullptr;
    (void)invocation.Invoke(&exception);
    if (exception != nullptr)
    {
        const bool handled = CallEndGUIFromException(exception);
        state->clipState.EndThroughException();
        state->EndOnGUI();
        if (!handled)
        {
            LogScriptingException(exception, instanceID, nullptr, true);
            return false;
        }
        return state->event->type == kUsed;
    }
    CallEndGUI(useGUILayout);
    state->EndOnGUI();
    state->clipState.EndOnGUI(*state->event);
    return state->event->type == kUsed;
}
