#pragma once
// The script calls of TerrainCollider: its terrain data, read and set.

struct InternalCallEntry;

// Null-terminated, in registration order.
const InternalCallEntry* GetTerrainColliderInternalCalls();
void RegisterTerrainColliderInternalCalls();
