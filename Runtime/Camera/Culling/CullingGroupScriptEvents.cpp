#include "Runtime/Camera/Culling/CullingGroup.h"
#include "Runtime/Mono/CoreScriptingClasses.h"

void SendCullingGroupEventsToScript(CullingGroup& group, const CullingGroupEvent* events, int32_t count)
{
    ScriptingObjectPtr target = static_cast<ScriptingObjectPtr>(group.GetScriptObject());
    if (target == nullptr || GetCoreScriptingClassesIfBuilt() == nullptr)
        return;
    // Without an exception slot the invocation logs a managed exception itself.
    CoreCullingGroupSendEvents::Invoke(target, const_cast<CullingGroupEvent*>(events), count);
}
