#include "Modules/Animation/Bindings/Script/AnimationScriptBinding.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Runtime/Mono/Bindings/ScriptingStringArgument.h"

namespace animationscript
{
int32_t HashOfScriptingString(ScriptingStringPtr name)
{
    if (name == nullptr)
        return 0;
    ScriptingStringArgumentText text(name);
    return Animator::StringToHash(text.c_str());
}
}
