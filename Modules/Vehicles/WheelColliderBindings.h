#pragma once
// The thirty script calls of WheelCollider, registered in table order.
struct InternalCallEntry;

void RegisterWheelColliderInternalCalls();
// The table, null-terminated, for tests that call the natives as registered.
const InternalCallEntry* GetWheelColliderInternalCalls();
