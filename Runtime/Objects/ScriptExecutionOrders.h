#pragma once
// Per class: the awake-queue list it is placed in and its default execution order. Both are
// constant data of the class's registration (ClassRegistration in RTTI.h), so neither the awake
// queue nor the update managers name any class.
#include <cstdint>
#include "Runtime/Objects/ObjectDefines.h"
#include "Runtime/Objects/RTTI.h"

// The class's own list, else its nearest base's; kAwakeQueueOtherAssets when none names one.
AwakeQueueList GetClassAwakeQueueList(const RTTI* type);
// Objects of classes whose order comes from their script (the class or a base says so) answer
// their script's order through the scripting hook (0 without one); every other object has its
// class's default order.
int32_t GetExecutionOrder(InstanceID id, const RTTI* type);
// The order of a before b, for sorting objects that are awakened or torn down together; objects
// whose ids no longer resolve take order 0. Equal orders compare false both ways (stable sorts
// keep their incoming order).
bool CompareByScriptExecutionOrder(InstanceID a, InstanceID b);
