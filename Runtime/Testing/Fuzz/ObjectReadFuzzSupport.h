#pragma once
// Shared pieces of the harnesses that read one object from arbitrary bytes, through the streamed
// reader or the type-tree reader against the class's own tree, in either byte order, and the
// seeds they start from.
#include <cstring>
#include <string>
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"
#include "Runtime/Transfer/ByteArrayCache.h"
#include "Runtime/Transfer/SafeBinaryRead.h"
#include "Runtime/Transfer/StreamedBinaryRead.h"
#include "Runtime/Transfer/StreamedBinaryWrite.h"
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

// The input as a choice byte and the object's bytes: bit 0 picks the tree road (against `tree`),
// bit 1 the other byte order. Answers the choice byte, for the harness's own bits.
template<class T>
uint8_t ReadObjectByChoice(T& target, const TypeTree& tree, FuzzInput& input, TransferInstructionFlags flags = kIgnoreHierarchyLinks)
{
    const uint8_t choice = input.Byte();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    TakeRestExactly(input, bytes);
    if ((choice & 1) != 0)
        ReadObjectWithTree(target, tree, bytes, flags, (choice & 2) != 0);
    else
        ReadObjectStreamed(target, bytes, flags, (choice & 2) != 0);
    return choice;
}

// Seeds "<name>", "<name>-tree", "<name>-big" and "<name>-big-tree": the object as the streamed
// writer writes it in each byte order, behind a choice byte whose bit 0 picks the tree road, bit
// 1 the other byte order, with the harness's own bits `extraChoice`.
template<class T>
void WriteObjectSeeds(const char* folder, const std::string& name, T& object, uint8_t extraChoice = 0,
                      TransferInstructionFlags writeFlags = kIgnoreHierarchyLinks)
{
    for (bool bigEndian : {false, true})
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        ByteArrayCacheWriter target(bytes);
        StreamedBinaryWrite transfer(writeFlags, bigEndian);
        transfer.GetCachedWriter().InitWrite(target);
        object.TransferStreamedWrite(transfer);
        FUZZ_CHECK(transfer.GetCachedWriter().CompleteWriting());
        for (uint8_t road : {0, 1})
        {
            std::string seed(1, char(road | (bigEndian ? 2 : 0) | extraChoice));
            seed.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            WriteSeed(folder, name + (bigEndian ? "-big" : "") + (road != 0 ? "-tree" : ""), seed);
        }
    }
}
}
