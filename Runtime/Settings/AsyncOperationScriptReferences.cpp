#include "Runtime/Settings/AsyncOperationScriptReferences.h"
#include "Runtime/Mono/ScriptHeldRecords.h"
#include "Runtime/Settings/AsyncOperation.h"

namespace
{
// On the main thread, where the managers that read operations run.
void ReleaseScriptOperationReference(void* operation)
{
    static_cast<AsyncOperation*>(operation)->Release();
}

// One entry for each reference a wrapper holds.
ScriptHeldRecords& HeldOperationReferences() { return ScriptHeldRecordsOf<&ReleaseScriptOperationReference>(); }
}

void AdoptOperationForScript(ScriptingObjectPtr wrapper, AsyncOperation* operation)
{
    HeldOperationReferences().AdoptFor(wrapper, operation);
    operation->SetScriptingObject(wrapper);
}

void GiveBackScriptOperationReference(AsyncOperation* operation)
{
    (void)HeldOperationReferences().RemoveAndReleaseOnMainThread(operation);
}

void ReleaseScriptOperationReferencesAtShutdown()
{
    ReleaseScriptHeldRecordsAtShutdown(HeldOperationReferences());
}
