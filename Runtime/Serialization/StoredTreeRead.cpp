/*
 * Reads one object through the stored type tree of its class. The public function only chooses
 * SafeBinaryRead as the reader; ReadWith binds that reader to the tree's root and the object's
 * byte range, then lets the object pull its own fields.
 */
#include "Runtime/Serialization/StoredTreeRead.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Serialization/CachedReader.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/TypeTree.h"

namespace
{
// Tests the exact parameter list and return type of Init, so changing either compiles but moves
// ReadWith to its error branch.
template<class Reader>
concept BindsToStoredTree = requires(Reader& reader, TypeTreeIterator root) {
    { reader.Init(root, uint64_t(0), uint64_t(0), TransferInstructionFlags(0), MemLabelIdentifier(0)) } -> std::same_as<CachedReader&>;
};

template<class Reader>
uint64_t ReadWith(const TypeTree& storedTree, CacheReaderBase& source, uint64_t start, uint64_t size, TransferInstructionFlags flags,
                  const ResourceImageGroup& images, Object& object)
{
    if constexpr (BindsToStoredTree<Reader>)
    {
        Reader transfer;
        CachedReader& cache = transfer.Init(storedTree.Root(), start, size, flags, object.GetMemoryLabel());
        cache.InitRead(source, start, size);
        cache.SetResourceImages(images);
        object.TransferSafeRead(transfer);
        // End is a position in the source, not a length: an object starting at 400 whose read ends
        // at 460 answers 60.
        return cache.End() - start;
    }
    else
    {
        // Until the type-tree-driven reader exists, objects whose stored layout differs keep
        // their reset state.
        ErrorString("Reading through a stored type tree is not available.");
        return 0;
    }
}
}

uint64_t ReadObjectThroughStoredTree(const TypeTree& storedTree, CacheReaderBase& source, uint64_t start, uint64_t size, TransferInstructionFlags flags,
                                     const ResourceImageGroup& images, Object& object)
{
    return ReadWith<SafeBinaryRead>(storedTree, source, start, size, flags, images, object);
}
