// The script call of a controller's clip list: one managed clip per entry, null for a missing one.
#include "Modules/Animation/Bindings/Script/AnimationScriptBlocks.h"
#include "Modules/Animation/Animator/RuntimeAnimatorController.h"
#include "Modules/Animation/Bindings/Script/AnimationAssetCalls.h"
#include "Modules/Animation/Bindings/Script/AnimationScriptBinding.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"

using animationscript::ClipToScripting;
using animationscript::Receiver;

namespace controllerclipcalls
{
ScriptingArrayPtr RuntimeAnimatorController_get_animationClips(ScriptingObjectPtr self)
{
    RuntimeAnimatorController& controller = Receiver<RuntimeAnimatorController>(self);
    // The array is sized from this list and filled index by index, so a missing clip keeps its
    // place as a null element and the clips after it do not move up.
    const AnimationClipPPtrVector& clips = controller.GetAnimationClips();
    // Typed as an array of clips; the elements are references and so have the size of a pointer.
    ScriptingArrayPtr array = CreateScriptingArray(GetScriptingClassForType(AnimationClip::GetTypeStatic()), int32_t(sizeof(void*)), int32_t(clips.size()));
    // When the array could not be created the loop does not run and null is returned. Clips are
    // passed on by instance id and not dereferenced here.
    for (size_t i = 0; array != nullptr && i < clips.size(); ++i)
        SetScriptingArrayObjectElement(array, int32_t(i), ClipToScripting(clips[i].GetInstanceID()));
    return array;
}

const InternalCallEntry kRuntimeAnimatorControllerCalls[] = {
    {"TovanEngine.RuntimeAnimatorController::get_animationClips", reinterpret_cast<const void*>(RuntimeAnimatorController_get_animationClips)},
    {nullptr, nullptr},
};

}

const InternalCallEntry* GetRuntimeAnimatorControllerScriptBlock() { return controllerclipcalls::kRuntimeAnimatorControllerCalls; }
