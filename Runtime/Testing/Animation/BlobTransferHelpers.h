/*
 * Carries a value to bytes and back through the engine's transfer classes. Write and Read share
 * one layout and must be given the same swap setting. SafeRead instead follows a type tree, such
 * as one Describe fills, which must describe the bytes it is given. The allocator travels as the
 * transfer's user data, so it is set before the value is transferred.
 */
#pragma once
// Moves animation records through the binary transfer kinds with an allocator for their blobs.
#include "Runtime/Animation/BlobTransfer.h"
#include "Runtime/Transfer/ByteArrayCache.h"

template<class T>
dynamic_array<uint8_t> Write(T& value, AnimationAllocator& allocator, bool swap = false)
{
    dynamic_array<uint8_t> bytes;
    ByteArrayCacheWriter target(bytes);
    StreamedBinaryWrite transfer(0, swap);
    transfer.SetUserData(&allocator);
    transfer.GetCachedWriter().InitWrite(target);
    transfer.Transfer(value, "Base");
    if (!transfer.GetCachedWriter().CompleteWriting())
        bytes.clear(); // an unfinished write must not pass for a stored form
    return bytes;
}

template<class T>
bool Read(const dynamic_array<uint8_t>& bytes, T& value, AnimationAllocator& allocator, bool swap = false)
{
    ByteArrayCacheReader source(bytes);
    StreamedBinaryRead transfer(0, kMemAnimation, swap);
    transfer.SetUserData(&allocator);
    transfer.GetCachedReader().InitRead(source, 0, bytes.size());
    transfer.Transfer(value, "Base");
    transfer.GetCachedReader().End();
    return !transfer.HasReadError();
}

template<class T>
void Describe(T& value, TypeTree& tree)
{
    // Builds the tree from a live instance, whose address and size are handed over; no bytes are
    // written.
    GenerateTypeTreeTransfer generate(tree, 0, &value, sizeof(value));
    generate.Transfer(value, "Base");
}

template<class T>
bool SafeRead(const TypeTree& tree, const dynamic_array<uint8_t>& bytes, T& value, AnimationAllocator& allocator, bool swap = false)
{
    SafeBinaryRead transfer;
    // Init comes first because it returns the reader that is then attached to the bytes. The swap
    // setting is passed as a flag here, not as a bool.
    CachedReader& reader = transfer.Init(tree.Root(), 0, bytes.size(), swap ? uint32_t(kSwapEndianess) : 0u, kMemAnimation);
    ByteArrayCacheReader source(bytes);
    reader.InitRead(source, 0, bytes.size());
    transfer.SetUserData(&allocator);
    value.Transfer(transfer);
    // The error state is picked up before End finishes the transfer.
    bool error = transfer.HasReadError();
    transfer.End();
    return !error;
}
