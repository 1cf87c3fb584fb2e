/*
 * Runs a script behaviour's OnSerializeNetworkView once against the caller's StatePacker, through
 * a temporary script stream object holding the packer's address. The packer's direction decides
 * whether the script's state is packed or overwritten, and its changed flag is the result.
 */
#include "Modules/Networking/ScriptStateSerializer.h"
#include "Modules/Networking/StatePacker.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache/MonoScriptCache.h"
#include "Runtime/Mono/MonoScriptCache/ScriptMessageTable.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/GameObject.h"

// 8 + 4 + 12 bytes with no padding. The script receives the record as its own value type, so a
// field changed on one side alone would be misread.
static_assert(sizeof(NetworkMessageInfoRecord) == 24, "the script NetworkMessageInfo's layout");

bool SerializeScriptState(MonoBehaviour& behaviour, StatePacker& packer, NetworkMessageInfoRecord* info)
{
    GameObject* go = behaviour.GetGameObjectPtr();
    MonoScriptCache* cache = behaviour.GetScriptCache();
    ScriptingObjectPtr instance = behaviour.GetInstance();
    // The size test must come before the index. A skipped call leaves the packer untouched, so a
    // new packer answers false.
    if (go == nullptr || !go->IsActive() || instance == nullptr || cache == nullptr ||
        cache->methods.size() <= size_t(kScriptSlotOnSerializeNetworkView) || cache->methods[kScriptSlotOnSerializeNetworkView] == nullptr)
        return packer.HasChanged();
    ScriptingClassPtr bitStreamClass = GetCoreScriptingClasses().Class(kCoreBitStream);
    if (bitStreamClass == nullptr)
        return packer.HasChanged();
    // Made without its constructor: its only state is the pointer set here and cleared below.
    ScriptingObjectPtr stream = CreateScriptingObject(bitStreamClass);
    SetScriptingObjectCachedPtr(stream, &packer);
    // Zeroed record passed when the caller has no info; it must outlive the call.
    NetworkMessageInfoRecord empty = {};
    ScriptingInvocation invocation(cache->methods[kScriptSlotOnSerializeNetworkView]);
    invocation.target = instance;
    invocation.logObject = behaviour.GetInstanceID();
    // The outcome of the call is ignored, so the pointer is cleared below even after a script
    // exception.
    invocation.logExceptions = true;
    invocation.Arguments().AddObject(stream);
    invocation.Arguments().AddStruct(info != nullptr ? info : &empty);
    ScriptingExceptionPtr exception = nullptr;
    (void)invocation.Invoke(&exception);
    // A script that keeps the stream meets "CHECK_PTR" from now on instead of a dead packer.
    SetScriptingObjectCachedPtr(stream, nullptr);
    return packer.HasChanged();
}
