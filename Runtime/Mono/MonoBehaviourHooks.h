#pragma once
// What a script behaviour needs of areas above the scripting bridge (cameras and rendering; audio,
// animation and the immediate-mode GUI are reached through their module interfaces) and of the
// parts of the bridge built beside it (the script data transfer). The camera library installs its
// functions in the engine's wiring.
#include <cstdint>
#include "Runtime/Mono/ScriptingRuntimeTypes.h"
#include "Runtime/Transfer/TransferFwd.h"

class GameObject;
class MonoBehaviour;
struct BehaviourListNode;
struct MonoScriptCache;

// The animation module's index of the binding of a behaviour's enabled flag.
const int32_t kMonoBehaviourAnimationBindingIndex = 24;

struct MonoBehaviourModuleHooks
{
    // Cameras: image filters of the game object's camera; both answer whether it has a camera.
    bool (*addImageFilter)(GameObject& go, MonoBehaviour& behaviour, bool transformsToLDR, bool opaque) = nullptr;
    bool (*removeImageFilter)(GameObject& go, MonoBehaviour& behaviour) = nullptr;

    // Rendering: links the node at the end of the list of OnRenderObject receivers.
    void (*linkRenderObjectReceiver)(BehaviourListNode& node) = nullptr;
};
MonoBehaviourModuleHooks& GetMonoBehaviourModuleHooks();

// The script data transfer: a script instance's serialized fields, one function per transfer kind.
#define TOVAN_SCRIPT_INSTANCE_TRANSFER_TYPE(Kind, ...) \
    typedef void (*TransferScriptInstance##Kind)(Kind& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass, MonoScriptCache* cache);
TOVAN_FOR_EACH_TRANSFER_KIND(TOVAN_SCRIPT_INSTANCE_TRANSFER_TYPE)
#undef TOVAN_SCRIPT_INSTANCE_TRANSFER_TYPE

struct ScriptInstanceTransferFunctions
{
#define TOVAN_SCRIPT_INSTANCE_TRANSFER_MEMBER(Kind, ...) TransferScriptInstance##Kind transfer##Kind = nullptr;
    TOVAN_FOR_EACH_TRANSFER_KIND(TOVAN_SCRIPT_INSTANCE_TRANSFER_MEMBER)
#undef TOVAN_SCRIPT_INSTANCE_TRANSFER_MEMBER
    // Tells the safe reader the script class name for its messages.
    void (*setSafeReadScriptClassName)(SafeBinaryRead& transfer, const char* className) = nullptr;
};
// A function set here replaces the script data transfer for its kind. Without one, the binary
// read goes through the script data transfer and the other kinds store no script fields yet.
ScriptInstanceTransferFunctions& GetScriptInstanceTransferFunctions();
