#pragma once
// Per class: the awake-queue list it is placed in (18 = decided by its kind) and its default
// execution order. Indexed by run-time type index; created at engine start.
#include <cstdint>
#include "Runtime/Objects/ObjectDefines.h"

struct RTTI;

const int32_t kAwakeQueueListByKind = 18;

void SetClassAwakeQueueListAndOrder(const RTTI* type, int32_t list, int32_t executionOrder);
int32_t GetClassAwakeQueueList(const RTTI* type);
// A script behaviour's order comes from its script; every other object has its class's default.
int32_t GetExecutionOrder(InstanceID id, const RTTI* type);
void ResetScriptExecutionOrders();
