#pragma once
// An object's data as a file keeps it (its class's type tree and its streamed bytes), and the
// type-tree driven read of such data into another object: how tests reach the safe-read road of
// a class without writing a file.
#include <string>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Transfer/TypeTree.h"

class Object;

namespace storedlayout
{
struct StoredObject
{
    TypeTree tree;
    dynamic_array<uint8_t> bytes;
};

void Store(Object& source, StoredObject& stored);
// Resets the target and reads the stored data into it through the stored tree; false when the
// read left the data or met a bad count.
[[nodiscard]] bool SafeRead(const StoredObject& stored, Object& target);
// The root's fields (not the root's own type name) are equal as stored layouts.
bool SameFields(const TypeTree& a, const TypeTree& b);
// One line per node, two spaces of indent per depth: "name:type size", then " flags=0x..." when
// the meta flags are not 0, " v=N" when the version is not 1 and " array" for array nodes. The
// form golden trees are written in.
std::string DescribeTree(const TypeTree& tree);
}
