/*
 * Answers class questions by walking from a class up through its bases, and orders object ids for
 * sorting. The comparison resolves both ids again on each call, so a sort sees the objects and the
 * script hook as they are at that moment.
 */
#include "Runtime/Objects/ScriptExecutionOrders.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/ObjectModelHooks.h"
#include "Runtime/Objects/Object.h"

static bool TakesExecutionOrderFromScript(const RTTI* type)
{
    for (; type != nullptr; type = type->base)
        if (type->isScriptClass)
            return true;
    return false;
}

AwakeQueueList GetClassAwakeQueueList(const RTTI* type)
{
    for (; type != nullptr; type = type->base)
        if (type->awakeQueueList != kAwakeQueueListFromBase)
            return type->awakeQueueList;
    return kAwakeQueueOtherAssets;
}

int32_t GetExecutionOrder(InstanceID id, const RTTI* type)
{
    if (type == nullptr)
        return 0;
    if (TakesExecutionOrderFromScript(type))
    {
        // The order belongs to the single object's script, so the id has to resolve here. An
        // unresolved id or an unset hook gives 0, not the class's executionOrder.
        Object* o = DereferenceInstanceID(id);
        ScriptingHooks& hooks = GetScriptingHooks();
        if (o != nullptr && hooks.scriptExecutionOrder)
            return hooks.scriptExecutionOrder(o);
        return 0;
    }
    return type->executionOrder;
}

static int32_t ExecutionOrderOfObject(InstanceID id)
{
    if (id == kInstanceIDNone)
        return 0;
    Object* o = DereferenceInstanceID(id);
    if (o == nullptr)
        return 0;
    return GetExecutionOrder(id, o->GetType());
}

bool CompareByScriptExecutionOrder(InstanceID a, InstanceID b)
{
    return ExecutionOrderOfObject(a) < ExecutionOrderOfObject(b);
}
