#include "Modules/Director/DirectorOutputHooks.h"
#include "Runtime/Core/Hooks/HookTables.h"

namespace
{
DirectorOutputHooks s_DirectorOutputHooks;
// The director's callers give the behaviour of an absent animation or audio module themselves:
// outputs are left as they are and behaviours get no animated-property binding.
const HookSlotName kDirectorOutputHooksSlots[] = {
    HOOK_SLOT_MAY_STAY_EMPTY(DirectorOutputHooks, animatorType),
    HOOK_SLOT_MAY_STAY_EMPTY(DirectorOutputHooks, setAnimationTarget),
    HOOK_SLOT_MAY_STAY_EMPTY(DirectorOutputHooks, addAnimatorUser),
    HOOK_SLOT_MAY_STAY_EMPTY(DirectorOutputHooks, audioSourceType),
    HOOK_SLOT_MAY_STAY_EMPTY(DirectorOutputHooks, setAudioTarget),
    HOOK_SLOT_MAY_STAY_EMPTY(DirectorOutputHooks, createAnimatedPropertyBinding),
    HOOK_SLOT_MAY_STAY_EMPTY(DirectorOutputHooks, releaseAnimatedPropertyBinding),
    HOOK_SLOT_MAY_STAY_EMPTY(DirectorOutputHooks, applyAnimatedPropertyBinding),
};
RegisterHookTable s_DirectorOutputHooksRegistration("DirectorOutputHooks", s_DirectorOutputHooks, kDirectorOutputHooksSlots);
}

DirectorOutputHooks& GetDirectorOutputHooks()
{
    return s_DirectorOutputHooks;
}
