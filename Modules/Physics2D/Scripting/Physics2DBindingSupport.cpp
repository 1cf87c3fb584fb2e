// The conversions every 2D physics script call shares: references checked by class, hit records
// and collider arrays copied into managed memory.
#include "Modules/Physics2D/Scripting/Physics2DBindingSupport.h"

#include <cstring>
#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/Scripting/Physics2DScriptingClasses.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/IdMap.h"

// The none id is answered without a lookup. Objects of classes derived from the wanted one pass
// too, so asking for Collider2D also accepts a PolygonCollider2D.
Object* ResolveInstanceIDOfClass2D(InstanceID id, const RTTI* wanted)
{
    if (id == kInstanceIDNone)
        return nullptr;
    Object* object = DereferenceInstanceID(id);
    return object && object->IsDerivedFrom(wanted) ? object : nullptr;
}

ScriptingObjectPtr WrapObject2D(Object* object)
{
    return object ? GetScriptingWrapper(object) : nullptr;
}

ScriptingObjectPtr WrapInstanceIDOfClass2D(InstanceID id, const RTTI* wanted)
{
    return WrapObject2D(ResolveInstanceIDOfClass2D(id, wanted));
}

// Walks the managed memory in steps of 40 bytes: hit 2 starts at byte 80, its values fill bytes 80
// to 111 and its collider reference goes to byte 112.
void StoreScriptRaycastHits2D(void* managed, const RaycastHit2D* hits, int32_t count)
{
    char* base = static_cast<char*>(managed);
    for (int32_t i = 0; i < count; ++i, base += kScriptRaycastHit2DSize)
    {
        // Copies just the leading 32 bytes, so the native record must begin with the same values
        // in the same order as the managed one.
        std::memcpy(base, &hits[i], kScriptRaycastHit2DColliderOffset);
        StoreScriptingReference(base + kScriptRaycastHit2DColliderOffset, WrapObject2D(hits[i].collider));
    }
}

ScriptingArrayPtr RaycastHitsToScriptingArray(const RaycastHit2D* hits, int32_t count)
{
    ScriptingClassPtr klass = GetPhysics2DScriptingClasses().raycastHit2D;
    if (!klass)
    {
        // Without the record class no hit can be handed over: an empty array, never a crash.
        ReportMissingPhysics2DClass("RaycastHit2D");
        return CreateScriptingArray(GetCommonScriptingClasses().Class(kCommonSystemObject), sizeof(ScriptingObjectPtr), 0);
    }
    ScriptingArrayPtr array = CreateScriptingArray(klass, kScriptRaycastHit2DSize, count);
    if (count > 0)
        StoreScriptRaycastHits2D(GetScriptingArrayElementPtr(array, 0, kScriptRaycastHit2DSize), hits, count);
    return array;
}

// The untyped half of the template: the query arrives as a function pointer and a context, so the
// buffer handling exists once for all query types.
int32_t IntoRaycastHitArray2DImpl(ScriptingArrayPtr results, int32_t (*query)(void* context, RaycastHit2D* out, int32_t capacity), void* context)
{
    const int32_t capacity = GetScriptingArrayLength(results);
    if (capacity <= 0)
        return 0;
    // Small arrays, the common case, need no allocation at all.
    const int32_t kInline = 16;
    RaycastHit2D inlineHits[kInline];
    // A capacity of 16 still fits the inline buffer; 17 takes a temporary allocation, which is
    // freed after the hits are copied.
    RaycastHit2D* hits = capacity <= kInline ? inlineHits : static_cast<RaycastHit2D*>(TOVAN_MALLOC(kMemTempAlloc, sizeof(RaycastHit2D) * size_t(capacity)));
    // The query must write no more than the capacity and answer how many it wrote, as that count
    // drives the copy into the managed array.
    const int32_t count = query(context, hits, capacity);
    if (count > 0)
        StoreScriptRaycastHits2D(GetScriptingArrayElementPtr(results, 0, kScriptRaycastHit2DSize), hits, count);
    // The pointer comparison tells the two buffers apart; the inline one must not be freed.
    if (hits != inlineHits)
        TOVAN_FREE(kMemTempAlloc, hits);
    return count;
}

ScriptingArrayPtr CollidersToScriptingArray(const Collider2D* const* colliders, int32_t count)
{
    ScriptingClassPtr klass = GetScriptingClassForType(Collider2D::GetTypeStatic());
    ScriptingArrayPtr array = CreateScriptingArray(klass, sizeof(ScriptingObjectPtr), count);
    for (int32_t i = 0; i < count; ++i)
        SetScriptingArrayObjectElement(array, i, WrapObject2D(const_cast<Collider2D*>(colliders[i])));
    return array;
}

int32_t FillColliderArray2D(ScriptingArrayPtr results, const Collider2D* const* colliders, int32_t count)
{
    const int32_t length = GetScriptingArrayLength(results);
    // Takes the smaller of the two: five colliders and an array of length 3 give 3, and the other
    // two are left out.
    const int32_t n = uint32_t(count) < uint32_t(length) ? count : length;
    if (n <= 0)
        return 0;
    // Every element is checked before the first store, so a refused array is left as it was.
    ScriptingClassPtr element = GetScriptingArrayClassElementClass(GetScriptingObjectClass(reinterpret_cast<ScriptingObjectPtr>(results)));
    bool mismatch = false;
    for (int32_t i = 0; i < n && !mismatch; ++i)
    {
        ScriptingObjectPtr managed = WrapObject2D(const_cast<Collider2D*>(colliders[i]));
        // A collider without a managed object passes, since null fits any reference array; so does
        // everything when the element class cannot be determined.
        mismatch = managed && element && !IsScriptingSubclassOf(GetScriptingObjectClass(managed), element);
    }
    if (mismatch)
        return -1;
    // Elements from n onwards keep their old contents, so the caller has to go by the returned
    // number.
    for (int32_t i = 0; i < n; ++i)
        SetScriptingArrayObjectElement(results, i, WrapObject2D(const_cast<Collider2D*>(colliders[i])));
    return n;
}

// Passes a normal count through, zero included; a negative one stands for the type mismatch found
// by FillColliderArray2D.
int32_t FinishColliderFill2D(int32_t filled)
{
    if (filled < 0)
        RaiseScriptingExceptionF("System", "ArrayTypeMismatchException", "The results array cannot hold a collider of another kind.");
    return filled;
}
