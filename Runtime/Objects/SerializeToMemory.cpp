/*
 * Turns live objects into bytes or type trees and back, and builds comparing and copying on top of
 * that. A copy checks the classes, for some objects also the type trees, then writes the source to
 * a temporary array, reads it into the destination and awakens the destination. Comparison and
 * copy use the same transfer flags, so both look at the same set of data. The one piece of shared
 * state is the hook that gives a script instance's size.
 */
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectModelHooks.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Transfer/ByteArrayCache.h"
#include "Runtime/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Transfer/StreamedBinaryRead.h"
#include "Runtime/Transfer/StreamedBinaryWrite.h"
#include <cstring>

struct SerializeToMemoryHooks
{
    ScriptInstanceSizeFunction scriptInstanceSize;
};
static SerializeToMemoryHooks s_SerializeToMemoryHooks = {};
static const HookSlotName kSerializeToMemoryHooksSlots[] = {
    HOOK_SLOT(SerializeToMemoryHooks, scriptInstanceSize)
};
static RegisterHookTable s_SerializeToMemoryHooksRegistration("SerializeToMemoryHooks", s_SerializeToMemoryHooks, kSerializeToMemoryHooksSlots);

void SetScriptInstanceSizeFunction(ScriptInstanceSizeFunction function)
{
    InstallOrClearHook(s_SerializeToMemoryHooks.scriptInstanceSize, function);
}

void WriteObjectToByteArray(Object& object, dynamic_array<uint8_t>& bytes, TransferInstructionFlags flags)
{
    bytes.clear_dealloc();
    ByteArrayCacheWriter target(bytes);
    StreamedBinaryWrite transfer(flags);
    transfer.GetCachedWriter().InitWrite(target);
    object.TransferStreamedWrite(transfer);
    // The position is taken before the writer completes and the array's size after it. If they
    // differ, the bytes counted by the writer are not the bytes the array ended up with.
    uint64_t written = transfer.GetCachedWriter().GetPosition();
    bool completed = transfer.GetCachedWriter().CompleteWriting();
    if (!completed || written != bytes.size())
        ErrorString("Error while writing serialized data.");
}

bool ReadObjectFromByteArray(Object& object, const dynamic_array<uint8_t>& bytes, TransferInstructionFlags flags)
{
    ByteArrayCacheReader source(bytes);
    StreamedBinaryRead transfer(flags, object.GetMemoryLabel());
    transfer.GetCachedReader().InitRead(source, 0, bytes.size());
    object.TransferStreamedRead(transfer);
    uint64_t end = transfer.GetCachedReader().End();
    // With a 12-byte array, an end of 16 means the object asked for more than was there and fails;
    // an end of 8 passes on to the read-error check. The transfer has already run on the object by
    // then, and nothing here restores its former state.
    if (end > bytes.size())
    {
        ErrorString("Error while reading serialized data.");
        return false;
    }
    return !transfer.HasReadError();
}

// Only the script class itself: its objects' fields beyond the native ones live in the script
// instance.
static bool IsScriptObject(const Object& object)
{
    return object.GetType()->isScriptClass;
}

// Prefers the cached object of a strong handle, which needs no runtime call, and otherwise
// resolves the handle through the hook. Null when there is no handle or no hook; the caller then
// sets no second range.
static void* ScriptInstanceOf(const Object& object)
{
    const ScriptingGCHandle& handle = object.GetScriptingHandle();
    if (handle.kind == 2 && handle.cachedObject != nullptr)
        return handle.cachedObject;
    ScriptingHooks& hooks = GetScriptingHooks();
    if (handle.handle != -1 && hooks.getHandleTarget != nullptr)
        return hooks.getHandleTarget(handle.handle);
    return nullptr;
}

void GenerateObjectTypeTree(Object& object, TypeTree& tree, TransferInstructionFlags flags)
{
    tree.Reset();
    const RTTI* type = object.GetType();
    // The first range is the native object, as long as its class's size. A script's managed
    // instance is a separate block of memory, so it is given as a second range before the fields
    // are visited.
    GenerateTypeTreeTransfer transfer(tree, flags, &object, type->size);
    if (IsScriptObject(object))
    {
        void* instance = ScriptInstanceOf(object);
        if (instance != nullptr && s_SerializeToMemoryHooks.scriptInstanceSize != nullptr)
            transfer.SetSecondRange(instance, s_SerializeToMemoryHooks.scriptInstanceSize(instance));
    }
    transfer.BeginTransfer("Base", type->className, &object, kNoTransferFlags);
    object.TransferGenerateTypeTree(transfer);
    transfer.EndTransfer();
}

bool SerializedDataEqual(Object& a, Object& b)
{
    dynamic_array<uint8_t> first(kMemTempAlloc);
    dynamic_array<uint8_t> second(kMemTempAlloc);
    WriteObjectToByteArray(a, first, kIgnoreHierarchyLinks);
    WriteObjectToByteArray(b, second, kIgnoreHierarchyLinks);
    // Sizes are compared first, so memcmp stays within both arrays, and two empty results count as
    // equal without touching their data pointers.
    return first.size() == second.size() && (first.size() == 0 || memcmp(first.data(), second.data(), first.size()) == 0);
}

void CheckConsistencyAndAwake(Object& object)
{
    object.CheckConsistency();
    object.AwakeFromLoad(kDefaultAwakeFromLoad);
}

void CopyObjectData(Object& source, Object& destination)
{
    if (source.GetType() != destination.GetType())
    {
        ErrorString("Source and Destination Types do not match");
        return;
    }
    // Two objects of one class can still describe different fields. The trees are compared before
    // the destination is read into, so a mismatch leaves it untouched.
    if (source.ShouldCompareTypeTreesWhenCopying())
    {
        TypeTree sourceTree(kMemTypeTree);
        TypeTree destinationTree(kMemTypeTree);
        GenerateObjectTypeTree(source, sourceTree, kIgnoreHierarchyLinks);
        GenerateObjectTypeTree(destination, destinationTree, kIgnoreHierarchyLinks);
        if (!CompareTypeTrees(sourceTree.Root(), destinationTree.Root()))
        {
            ErrorString("Source and Destination Types do not match");
            return;
        }
    }
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToByteArray(source, bytes, kIgnoreHierarchyLinks);
    // A failed read returns before the consistency check and the awakening.
    if (!ReadObjectFromByteArray(destination, bytes, kIgnoreHierarchyLinks))
        return;
    CheckConsistencyAndAwake(destination);
}

void CopyObjectDataIfChanged(Object& source, Object& destination)
{
    // Equal objects skip the awakening as well as the copy, so the destination gets no
    // AwakeFromLoad call.
    if (!SerializedDataEqual(source, destination))
        CopyObjectData(source, destination);
}
