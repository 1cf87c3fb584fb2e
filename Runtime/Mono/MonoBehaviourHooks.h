#pragma once
// What a script behaviour needs of modules above the scripting bridge (cameras, rendering, audio,
// animation, the immediate-mode GUI) and of the parts of the bridge built beside it (the script
// data transfer). Each module installs its functions at start; a null function means
// the module is absent and the behaviour skips that step.
#include <cstdint>
#include "Runtime/Mono/ScriptingRuntimeTypes.h"
#include "Runtime/Transfer/TransferFwd.h"

class GameObject;
class MonoBehaviour;
struct BehaviourListNode;
struct MonoScriptCache;

// The animation system's binding of a behaviour's enabled flag (custom binding 24).
struct MonoBehaviourEnabledBinding
{
    float (*getFloatValue)(MonoBehaviour& behaviour);
    void (*setFloatValue)(MonoBehaviour& behaviour, float value);
    void (*setReferenceValue)(MonoBehaviour& behaviour, int32_t value);
    int32_t (*getReferenceValue)(MonoBehaviour& behaviour);
    bool (*bindAttribute)(const char* attributeName, bool isReferenceCurve);
    const char* valueTypeName;
};
const int32_t kMonoBehaviourAnimationBindingID = 24;

struct MonoBehaviourModuleHooks
{
    // Cameras: image filters of the game object's camera; both answer whether it has a camera.
    bool (*addImageFilter)(GameObject& go, MonoBehaviour& behaviour, bool transformsToLDR, bool opaque) = nullptr;
    bool (*removeImageFilter)(GameObject& go, MonoBehaviour& behaviour) = nullptr;

    // Rendering: links the node at the end of the list of OnRenderObject receivers.
    void (*linkRenderObjectReceiver)(BehaviourListNode& node) = nullptr;

    // Audio: the script's filter on its game object and the filter's DSP.
    void* (*createAudioFilter)(MonoBehaviour& behaviour) = nullptr;
    void* (*getAudioFilterDSP)(void* filter) = nullptr;
    void (*setDSPBypass)(void* dsp, bool bypass) = nullptr;
    void (*destroyAudioFilter)(void* filter) = nullptr;

    // Animation: registers the enabled-flag binding.
    void (*registerAnimationBinding)(int32_t bindingID, const MonoBehaviourEnabledBinding* binding) = nullptr;

    // The immediate-mode GUI: the class's GUI target, the list of OnGUI receivers and the call.
    int32_t (*getGUITargetValue)(ScriptingClassPtr klass) = nullptr;
    void (*addOnGUIReceiver)(BehaviourListNode& node) = nullptr;
    int32_t (*callOnGUI)(int32_t c, void* guiState, int32_t a, int32_t b, ScriptingMethodPtr onGUI, int32_t instanceId) = nullptr;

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
