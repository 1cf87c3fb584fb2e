#pragma once
// Shared pieces of the harnesses that read one object from arbitrary bytes, through the streamed
// reader or the type-tree reader against the class's own tree, in either byte order.
#include <cstring>
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"
#include "Runtime/Transfer/ByteArrayCache.h"
#include "Runtime/Transfer/SafeBinaryRead.h"
#include "Runtime/Transfer/StreamedBinaryRead.h"
#include "Runtime/Transfer/Transfer.h"

namespace fuzzsupport
{
// The rest of the input in an array of exactly its size: the sanitizer sees any read past it.
inline void TakeRestExactly(FuzzInput& input, dynamic_array<uint8_t>& bytes)
{
    bytes.resize_uninitialized(input.Size());
    if (input.Size() != 0)
        memcpy(bytes.data(), input.Data(), input.Size());
}

// The type tree a fresh object of the class writes (made once by the caller, kept for all runs).
template<class T>
TypeTree* NewOwnTypeTree()
{
    TypeTree* tree = new TypeTree();
    T* sample = NewObject<T>();
    GenerateObjectTypeTree(*sample, *tree);
    DestroySingleObject(sample);
    return tree;
}

template<class T>
void ReadObjectStreamed(T& target, const dynamic_array<uint8_t>& bytes, TransferInstructionFlags flags, bool otherByteOrder)
{
    ByteArrayCacheReader source(bytes);
    StreamedBinaryRead transfer(flags, target.GetMemoryLabel(), otherByteOrder);
    transfer.GetCachedReader().InitRead(source, 0, bytes.size());
    target.TransferStreamedRead(transfer);
    (void)transfer.GetCachedReader().End();
}

template<class T>
void ReadObjectWithTree(T& target, const TypeTree& tree, const dynamic_array<uint8_t>& bytes, TransferInstructionFlags flags, bool otherByteOrder)
{
    SafeBinaryRead transfer;
    if (otherByteOrder)
        flags |= kSwapEndianess;
    CachedReader& reader = transfer.Init(tree.Root(), 0, bytes.size(), flags, target.GetMemoryLabel());
    ByteArrayCacheReader source(bytes);
    reader.InitRead(source, 0, bytes.size());
    transfer.ReadObject(target);
    (void)transfer.End();
}
}
