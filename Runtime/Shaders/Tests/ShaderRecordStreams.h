#pragma once
// Moves one shader record through the binary transfer kinds: plain write and read (either byte
// order), and the type-tree driven read of bytes that another layout wrote.
#include "Runtime/Transfer/ByteArrayCache.h"
#include "Runtime/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Transfer/SafeBinaryRead.h"
#include "Runtime/Transfer/StreamedBinaryRead.h"
#include "Runtime/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Transfer/TransferFlags.h"
#include "Runtime/Transfer/TypeTree.h"

namespace shaderrecords
{
template<class T>
dynamic_array<uint8_t> Write(T& value, bool bigEndian = false)
{
    dynamic_array<uint8_t> bytes;
    ByteArrayCacheWriter target(bytes);
    StreamedBinaryWrite transfer(0, bigEndian);
    transfer.GetCachedWriter().InitWrite(target);
    transfer.Transfer(value, "Base");
    if (!transfer.GetCachedWriter().CompleteWriting())
        bytes.clear(); // an unfinished write must not pass for a stored form
    return bytes;
}

// False when the read went past the bytes. `bigEndian` says which byte order Write used.
template<class T>
bool Read(const dynamic_array<uint8_t>& bytes, T& value, uint64_t size, bool bigEndian = false)
{
    ByteArrayCacheReader source(bytes);
    StreamedBinaryRead transfer(0, kMemShader, bigEndian);
    transfer.GetCachedReader().InitRead(source, 0, size);
    transfer.Transfer(value, "Base");
    transfer.GetCachedReader().End();
    return !transfer.HasReadError();
}

template<class T>
bool Read(const dynamic_array<uint8_t>& bytes, T& value)
{
    return Read(bytes, value, bytes.size());
}

// The record's stored layout as a type tree (root "Base").
template<class T>
void Describe(T& value, TypeTree& tree)
{
    GenerateTypeTreeTransfer generate(tree, 0, &value, int32_t(sizeof(value)));
    generate.Transfer(value, "Base");
}

// Reads bytes laid out as `tree` says into `value`; false on a read error.
template<class T>
bool SafeRead(const TypeTree& tree, const dynamic_array<uint8_t>& bytes, uint64_t size, T& value, bool bigEndian = false)
{
    SafeBinaryRead transfer;
    CachedReader& reader = transfer.Init(tree.Root(), 0, size, bigEndian ? uint32_t(kSwapEndianess) : 0u, kMemShader);
    ByteArrayCacheReader source(bytes);
    reader.InitRead(source, 0, size);
    value.Transfer(transfer);
    bool error = transfer.HasReadError();
    transfer.End();
    return !error;
}

// Writes `stored` in the chosen byte order and reads it back through its tree into `value`.
template<class Stored, class T>
bool StoreAndSafeRead(Stored& stored, T& value, bool bigEndian = false)
{
    TypeTree tree;
    Describe(stored, tree);
    dynamic_array<uint8_t> bytes = Write(stored, bigEndian);
    return SafeRead(tree, bytes, bytes.size(), value, bigEndian);
}
}
