#pragma once
// The type-tree-driven road of the serialized file reader: one object read field by field through
// the stored tree of its type, with its reads bounded to the object's own byte range.
#include <cstdint>
#include "Runtime/Serialization/TransferFlags.h"

class CacheReaderBase;
class Object;
class TypeTree;
struct ResourceImageGroup;

// Reads [start, start + size) of `source` into `object` (already reset by the caller); answers the
// number of bytes the read consumed.
uint64_t ReadObjectThroughStoredTree(const TypeTree& storedTree, CacheReaderBase& source, uint64_t start, uint64_t size, TransferInstructionFlags flags,
                                     const ResourceImageGroup& images, Object& object);
