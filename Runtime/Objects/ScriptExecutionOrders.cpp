#include "Runtime/Objects/ScriptExecutionOrders.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectModelHooks.h"
#include "Runtime/Objects/TypeManager.h"

namespace
{
struct ClassOrder
{
    int32_t list = kAwakeQueueListByKind;
    int32_t order = 0;
};
ClassOrder s_Orders[kMaxRuntimeTypeIndexCount];

bool IsScriptBehaviour(const RTTI* type)
{
    const RTTI* behaviour = TypeManager::Get() ? FindTypeByName("MonoBehaviour") : nullptr;
    return behaviour != nullptr && type->IsDerivedFrom(behaviour);
}
}

void SetClassAwakeQueueListAndOrder(const RTTI* type, int32_t list, int32_t executionOrder)
{
    if (type == nullptr || type->runtimeTypeIndex >= kMaxRuntimeTypeIndexCount)
        return;
    s_Orders[type->runtimeTypeIndex] = ClassOrder{list, executionOrder};
}

int32_t GetClassAwakeQueueList(const RTTI* type)
{
    if (type == nullptr || type->runtimeTypeIndex >= kMaxRuntimeTypeIndexCount)
        return kAwakeQueueListByKind;
    return s_Orders[type->runtimeTypeIndex].list;
}

int32_t GetExecutionOrder(InstanceID id, const RTTI* type)
{
    if (type == nullptr || type->runtimeTypeIndex >= kMaxRuntimeTypeIndexCount)
        return 0;
    if (IsScriptBehaviour(type))
    {
        Object* o = DereferenceInstanceID(id);
        ScriptingHooks& hooks = GetScriptingHooks();
        if (o != nullptr && hooks.scriptExecutionOrder)
            return hooks.scriptExecutionOrder(o);
        return 0;
    }
    return s_Orders[type->runtimeTypeIndex].order;
}

void ResetScriptExecutionOrders()
{
    for (ClassOrder& o : s_Orders)
        o = ClassOrder();
}
