#pragma once
// A number that moves on whenever any transform tree changes shape (a parent set, a child list
// reordered or read, a transform leaving its tree), any transform's block or slot changes (its
// TransformAccess), or any game object gets a new name. Whoever keeps what a walk of a tree by
// child names found, with each transform's access, may keep it while the number stays the same.
// Safe from any thread.
#include <cstdint>

uint64_t GetTransformStructureStamp();
void MarkTransformStructureChanged();
