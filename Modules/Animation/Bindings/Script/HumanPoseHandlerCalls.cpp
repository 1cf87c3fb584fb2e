// The script calls of HumanPoseHandler: the managed handler keeps the native one in its first
// field. The muscle array must hold every muscle value before the handler sees it.
#include "Modules/Animation/Bindings/Script/AnimationScriptBlocks.h"
#include "Modules/Animation/Animator/Avatar.h"
#include "Modules/Animation/Animator/HumanPoseHandler.h"
#include "Modules/Animation/Bindings/Script/AnimationScriptBinding.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Objects/Transform.h"

using animationscript::ObjectArgument;

namespace posecalls
{
// The native handler of a managed one; null once disposed. A null receiver raises.
HumanPoseHandler* HandlerOf(ScriptingObjectPtr self)
{
    // The native pointer is read out of the managed object itself, so a null receiver has to be
    // stopped before that read. A disposed handler gets past this test and gives null, which the
    // callers check for.
    if (self == nullptr)
        RaiseNullException();
    return static_cast<HumanPoseHandler*>(GetScriptingObjectCachedPtr(self));
}

void Internal_HumanPoseHandler(ScriptingObjectPtr self, ScriptingObjectPtr avatar, ScriptingObjectPtr root)
{
    // Tested before the allocation, so that a null receiver raises without leaving a native
    // handler that nothing points to.
    if (self == nullptr)
        RaiseNullException();
    HumanPoseHandler* handler = TOVAN_NEW(HumanPoseHandler, kMemAnimation)(ObjectArgument<Avatar>(avatar), ObjectArgument<Transform>(root));
    // From here the managed object holds the pointer, and Dispose is the call that frees it.
    SetScriptingObjectCachedPtr(self, handler);
}

void Dispose(ScriptingObjectPtr self)
{
    HumanPoseHandler* handler = HandlerOf(self);
    if (handler == nullptr)
        return;
    // The field is cleared before the delete, so the managed object never points at freed memory.
    // A second Dispose finds null and returns above.
    SetScriptingObjectCachedPtr(self, nullptr);
    TOVAN_DELETE(handler, kMemAnimation);
}

// A shorter array would be written or read past its end.
float* MuscleValues(ScriptingArrayPtr muscles)
{
    // A null array counts as length 0 and so raises the same exception as one that is too short.
    const int32_t length = muscles != nullptr ? GetScriptingArrayLength(muscles) : 0;
    if (length < HumanPoseHandler::kMuscleCount)
        RaiseArgumentException("The muscle array holds %d values; a human pose needs %d.", length, HumanPoseHandler::kMuscleCount);
    // The address of the first element: the handler reads and writes the managed array's own
    // storage, with no copy between.
    return static_cast<float*>(GetScriptingArrayElementPtr(muscles, 0, int32_t(sizeof(float))));
}

uint8_t INTERNAL_CALL_Internal_GetHumanPose(ScriptingObjectPtr self, Vector3f* bodyPosition, Quaternionf* bodyRotation, ScriptingArrayPtr muscles)
{
    // The array is checked before the handler, so a short array raises even when the handler is
    // disposed.
    float* values = MuscleValues(muscles);
    HumanPoseHandler* handler = HandlerOf(self);
    // A disposed handler or a missing pointer is answered with 0 and leaves the pose and the array
    // untouched.
    if (handler == nullptr || bodyPosition == nullptr || bodyRotation == nullptr)
        return 0;
    handler->GetHumanPose(*bodyPosition, *bodyRotation, values);
    return 1;
}

uint8_t INTERNAL_CALL_Internal_SetHumanPose(ScriptingObjectPtr self, Vector3f* bodyPosition, Quaternionf* bodyRotation, ScriptingArrayPtr muscles)
{
    const float* values = MuscleValues(muscles);
    HumanPoseHandler* handler = HandlerOf(self);
    if (handler == nullptr || bodyPosition == nullptr || bodyRotation == nullptr)
        return 0;
    handler->SetHumanPose(*bodyPosition, *bodyRotation, values);
    return 1;
}

#define POSE_CALL(name) {"TovanEngine.HumanPoseHandler::" #name, reinterpret_cast<const void*>(name)}
// The pair of nulls ends the table. The accessor below returns a bare pointer, so a reader has no
// other sign of its length.
const InternalCallEntry kHumanPoseHandlerCalls[] = {
    POSE_CALL(Internal_HumanPoseHandler), POSE_CALL(Dispose), POSE_CALL(INTERNAL_CALL_Internal_GetHumanPose),
    POSE_CALL(INTERNAL_CALL_Internal_SetHumanPose),
    {nullptr, nullptr},
};
#undef POSE_CALL
}

const InternalCallEntry* GetHumanPoseHandlerScriptBlock() { return posecalls::kHumanPoseHandlerCalls; }
