#pragma once
// The physics script calls: one table, "TovanEngine.Physics::INTERNAL_get_gravity" first, ending
// with a null entry.
struct InternalCallEntry;

const InternalCallEntry* GetPhysicsInternalCalls();
void RegisterPhysicsBindings();
