/*
 * Defines how the curve, binding and event records of an animation clip are stored, and how a
 * class id in stored data becomes a type in memory. Each record's Transfer runs its fields through
 * one transfer object, so the same code serves reading and writing. Curves hold a type pointer but
 * store its persistent id; TransferClassID converts between the two. On reads it draws on a
 * per-thread budget that exists only while a UnknownClassIdScope is alive, so a scope must be
 * opened before the records are read for the cap on placeholder types to apply.
 */
#include "Runtime/Animation/AnimationClipCurves.h"
#include <type_traits>
#include "Runtime/Animation/AnimationEvent.h"
#include "Runtime/Animation/CompressedAnimationCurve.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/RTTI.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Transfer/Transfer.h"

// Stores the id as a single int32, which is why the minimum stored size is 4. The wrapper exists
// to give that integer its own stored type name.
template<>
struct SerializeTraits<StoredClassID>
{
    static const char* GetTypeString(const StoredClassID*) { return "Type*"; }
    static constexpr bool kMightContainPPtr = false;
    static constexpr bool kIsBlittable = false;
    static constexpr uint64_t kMinStoredSize = 4;
    template<class TransferFunction>
    static void Transfer(StoredClassID& data, TransferFunction& transfer) { transfer.TransferBasicData(data.persistentTypeID); }
};

int32_t PersistentIDOfType(const RTTI* type)
{
    return type != nullptr ? type->persistentTypeID : -1;
}

// A registered class answers as itself: binding compares class records, so a placeholder for a
// class the player has would leave every curve of that class unbound.
const RTTI* TypeFromPersistentID(int32_t persistentTypeID)
{
    if (persistentTypeID == -1)
        return nullptr;
    TypeManager& types = *TypeManager::Get();
    // The lookup comes first so that the creating call is reached only for ids it does not find.
    const RTTI* registered = types.FindTypeByPersistentID(persistentTypeID);
    return registered != nullptr ? registered : types.FindOrCreateTypeByPersistentID(persistentTypeID);
}

namespace
{
// The unknown ids the current read has made placeholders for.
struct UnknownClassBudget
{
    // Holds each unknown id once, so its size is the number of distinct classes charged so far.
    dynamic_array<int32_t> ids = dynamic_array<int32_t>(kMemTempAlloc);
    bool reported = false;
};
// Thread-local, so clips read on different threads count their unknown ids apart and need no lock.
thread_local UnknownClassBudget* t_UnknownClasses = nullptr;
thread_local int t_UnknownClassScopes = 0;

// The type a stored id reads as during a read: registered, a placeholder within the budget, or
// none once the budget is spent.
const RTTI* StoredTypeFromPersistentID(int32_t persistentTypeID)
{
    UnknownClassBudget* budget = t_UnknownClasses;
    // No class is never charged to the budget, and outside a scope there is no cap.
    if (persistentTypeID == -1 || budget == nullptr)
        return TypeFromPersistentID(persistentTypeID);
    if (const RTTI* registered = TypeManager::Get()->FindTypeByPersistentID(persistentTypeID))
        return registered;
    // An id already counted keeps resolving after the budget is full, so curves naming the same
    // class all get the same answer.
    for (int32_t id : budget->ids)
        if (id == persistentTypeID)
            return TypeFromPersistentID(persistentTypeID);
    // With 300 distinct unknown ids, the first 256 get placeholders, the other 44 read as null,
    // and one error is logged. A null type is written back as -1, so those 44 ids do not survive a
    // rewrite.
    if (budget->ids.size() >= UnknownClassIdScope::kMaxUnknownClassesPerRead)
    {
        if (!budget->reported)
            ErrorStringFormat("The animation clip names more than %u classes the player does not have; curves of the others are left without a class.",
                              unsigned(UnknownClassIdScope::kMaxUnknownClassesPerRead));
        budget->reported = true;
        return nullptr;
    }
    budget->ids.push_back(persistentTypeID);
    return TypeFromPersistentID(persistentTypeID);
}
}

UnknownClassIdScope::UnknownClassIdScope()
{
    // Only the step from 0 to 1 allocates; a nested scope raises the depth and shares the outer
    // budget.
    if (t_UnknownClassScopes++ == 0)
        t_UnknownClasses = TOVAN_NEW(UnknownClassBudget, kMemTempAlloc)();
}

UnknownClassIdScope::~UnknownClassIdScope()
{
    if (--t_UnknownClassScopes != 0)
        return;
    TOVAN_DELETE(t_UnknownClasses, kMemTempAlloc);
    // Cleared so that a later lookup on this thread sees no budget instead of the freed one.
    t_UnknownClasses = nullptr;
}

bool IsCurveOfClass(const FloatCurve& curve, const RTTI* type)
{
    return type != nullptr && curve.classID != nullptr && curve.classID->persistentTypeID == type->persistentTypeID;
}

namespace
{
// "classID": written as the type's persistent id; read back through the registry. A field the
// stored data lacks leaves the type as it was.
template<class TransferFunction>
void TransferClassID(TransferFunction& transfer, const RTTI*& type)
{
    StoredClassID stored;
    // The current id is loaded before the transfer: it is the value written, and on a read it is
    // what remains if the field is absent.
    stored.persistentTypeID = PersistentIDOfType(type);
    transfer.Transfer(stored, "classID");
    if constexpr (TransferFunction::kIsReading)
        type = StoredTypeFromPersistentID(stored.persistentTypeID);
}
}

template<class TransferFunction>
void QuaternionCurve::Transfer(TransferFunction& transfer)
{
    // The order of these calls, not of the members, is the stored order; changing it changes the
    // binary layout.
    TRANSFER(curve);
    TRANSFER(path);
}

template<class TransferFunction>
void Vector3Curve::Transfer(TransferFunction& transfer)
{
    TRANSFER(curve);
    TRANSFER(path);
}

template<class TransferFunction>
void FloatCurve::Transfer(TransferFunction& transfer)
{
    TRANSFER(curve);
    TRANSFER(attribute);
    TRANSFER(path);
    TransferClassID(transfer, classID);
    TRANSFER(script);
}

template<class TransferFunction>
void PPtrKeyframe::Transfer(TransferFunction& transfer)
{
    TRANSFER(time);
    TRANSFER(value);
}

template<class TransferFunction>
void PPtrCurve::Transfer(TransferFunction& transfer)
{
    TRANSFER_WITH_FLAGS(curve, kAlignBytesFlag);
    TRANSFER(attribute);
    TRANSFER(path);
    TransferClassID(transfer, classID);
    TRANSFER(script);
}

template<class TransferFunction>
void GenericBinding::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(path);
    TRANSFER(attribute);
    TRANSFER(script);
    // Stays false for the other transfer kinds, which always use the current layout; only the
    // type-tree-driven read can meet version 1.
    bool readsClassID = false;
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        readsClassID = transfer.IsVersionSmallerOrEqual(1);
    if (readsClassID)
    {
        // Version 1 named the bound class by its type record.
        const RTTI* type = nullptr;
        TransferClassID(transfer, type);
        typeID = PersistentIDOfType(type);
    }
    else
        TRANSFER(typeID);
    TRANSFER(customType);
    TRANSFER(isPPtrCurve);
    // The fields take 4 + 4 + 12 + 4 + 1 + 1 = 26 bytes; aligning pads them to the 28 of
    // kMinStoredSize, so the next element starts on a 4-byte boundary.
    transfer.Align();
}

template<class TransferFunction>
void AnimationClipBindingConstant::Transfer(TransferFunction& transfer)
{
    TRANSFER_WITH_FLAGS(genericBindings, kAlignBytesFlag);
    TRANSFER_WITH_FLAGS(pptrCurveMapping, kAlignBytesFlag);
}

template<class TransferFunction>
void AnimationEvent::Transfer(TransferFunction& transfer)
{
    TRANSFER(time);
    TRANSFER(functionName);
    TRANSFER(data);
    TRANSFER(objectReferenceParameter);
    TRANSFER(floatParameter);
    TRANSFER(intParameter);
    TRANSFER(messageOptions);
}

template<class TransferFunction>
void CompressedAnimationCurve::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Path);
    TRANSFER(m_Times);
    TRANSFER(m_Values);
    TRANSFER(m_Slopes);
    TRANSFER(m_PreInfinity);
    TRANSFER(m_PostInfinity);
}

// The Transfer bodies are visible only here, so each record needs a line in this list or its users
// fail to link. Further arguments from the kind list are ignored.
#define TOVAN_CLIP_RECORD_TRANSFER_INSTANCE(Kind, ...)                         \
    template void QuaternionCurve::Transfer<Kind>(Kind & transfer);            \
    template void Vector3Curve::Transfer<Kind>(Kind & transfer);               \
    template void FloatCurve::Transfer<Kind>(Kind & transfer);                 \
    template void PPtrKeyframe::Transfer<Kind>(Kind & transfer);               \
    template void PPtrCurve::Transfer<Kind>(Kind & transfer);                  \
    template void GenericBinding::Transfer<Kind>(Kind & transfer);             \
    template void AnimationClipBindingConstant::Transfer<Kind>(Kind & transfer); \
    template void AnimationEvent::Transfer<Kind>(Kind & transfer);             \
    template void CompressedAnimationCurve::Transfer<Kind>(Kind & transfer);
TOVAN_FOR_EACH_TRANSFER_KIND(TOVAN_CLIP_RECORD_TRANSFER_INSTANCE)
// Arrays of these records compile the window reader for their elements.
TOVAN_CLIP_RECORD_TRANSFER_INSTANCE(StreamedBinaryReadWindow<true>)
TOVAN_CLIP_RECORD_TRANSFER_INSTANCE(StreamedBinaryReadWindow<false>)
#undef TOVAN_CLIP_RECORD_TRANSFER_INSTANCE
