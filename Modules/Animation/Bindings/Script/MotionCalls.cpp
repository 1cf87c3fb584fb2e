// The script calls of motions, the assets a controller state can play: each asks the motion one
// of its own queries.
#include "Modules/Animation/Bindings/Script/AnimationScriptBlocks.h"
#include "Modules/Animation/Bindings/Script/AnimationScriptBinding.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"

using animationscript::Receiver;

namespace motioncalls
{
// Must stay three floats in this order, because INTERNAL_get_averageSpeed writes it straight
// through the script's pointer.
struct ScriptVector3
{
    float x, y, z;
};

// Neither looks at the receiver: they answer false for any motion, a destroyed one too.
uint8_t ValidateIfRetargetable(ScriptingObjectPtr, uint8_t) { return 0; }
uint8_t get_isAnimatorMotion(ScriptingObjectPtr) { return 0; }
// From here on the receiver is resolved and the motion itself is asked, unlike in the two calls
// above.
float get_averageDuration(ScriptingObjectPtr self) { return Receiver<Motion>(self).GetAverageDuration(); }
float get_averageAngularSpeed(ScriptingObjectPtr self) { return Receiver<Motion>(self).GetAverageAngularSpeed(); }
void INTERNAL_get_averageSpeed(ScriptingObjectPtr self, ScriptVector3* out)
{
    // Asked for before the out pointer is tested, so the receiver is resolved even when the result
    // has nowhere to go.
    const Vector3f speed = Receiver<Motion>(self).GetAverageSpeed();
    if (out != nullptr)
        *out = {speed.x, speed.y, speed.z};
}
float get_apparentSpeed(ScriptingObjectPtr self) { return Receiver<Motion>(self).GetApparentSpeed(); }
// The bool is turned into a byte that is exactly 1 or 0.
uint8_t get_isHumanMotion(ScriptingObjectPtr self) { return Receiver<Motion>(self).IsHumanMotion() ? 1 : 0; }
uint8_t get_isLooping(ScriptingObjectPtr self) { return Receiver<Motion>(self).IsLooping() ? 1 : 0; }
uint8_t get_legacy(ScriptingObjectPtr self) { return Receiver<Motion>(self).IsLegacy() ? 1 : 0; }

// Builds the registered name from the function's name, so the two cannot drift apart; renaming a
// function renames its script call.
#define MOTION_CALL(name) {"TovanEngine.Motion::" #name, reinterpret_cast<const void*>(name)}
// The closing pair of nulls marks the end, as the accessor hands out a pointer without a count.
const InternalCallEntry kMotionCalls[] = {
    MOTION_CALL(ValidateIfRetargetable), MOTION_CALL(get_isAnimatorMotion), MOTION_CALL(get_averageDuration),
    MOTION_CALL(get_averageAngularSpeed), MOTION_CALL(INTERNAL_get_averageSpeed), MOTION_CALL(get_apparentSpeed),
    MOTION_CALL(get_isHumanMotion), MOTION_CALL(get_isLooping), MOTION_CALL(get_legacy),
    {nullptr, nullptr},
};
#undef MOTION_CALL

}

const InternalCallEntry* GetMotionScriptBlock() { return motioncalls::kMotionCalls; }
