#include "Runtime/Testing/Objects/StoredLayoutSupport.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Transfer/ByteArrayCache.h"
#include "Runtime/Transfer/Transfer.h"

namespace storedlayout
{
void Store(Object& source, StoredObject& stored)
{
    GenerateObjectTypeTree(source, stored.tree);
    WriteObjectToByteArray(source, stored.bytes);
}

bool SafeRead(const StoredObject& stored, Object& target)
{
    SafeBinaryRead transfer;
    uint64_t size = stored.bytes.size();
    CachedReader& reader = transfer.Init(stored.tree.Root(), 0, size, kIgnoreHierarchyLinks, target.GetMemoryLabel());
    ByteArrayCacheReader source(stored.bytes);
    reader.InitRead(source, 0, size);
    target.Reset();
    transfer.ReadObject(target);
    bool ok = !transfer.HasReadError();
    transfer.End();
    return ok;
}

bool SameFields(const TypeTree& a, const TypeTree& b)
{
    if (a.Root().ChildCount() != b.Root().ChildCount())
        return false;
    TypeTreeIterator x = a.Root().Children();
    TypeTreeIterator y = b.Root().Children();
    for (; !x.IsNull() && !y.IsNull(); x = x.Next(), y = y.Next())
        if (!CompareTypeTrees(x, y))
            return false;
    return true;
}
}
