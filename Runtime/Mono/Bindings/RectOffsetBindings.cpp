// Script entries of RectOffset, a handle class: a receiver without its record raises a null
// reference "GetRef" before anything is read or written.
#include "Runtime/Mono/Bindings/RectOffsetBindings.h"
#include "Runtime/Math/RectOffset.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/Bindings/BindingReceivers.h"
#include "Runtime/Mono/Bindings/CoreInternalCalls.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptHeldRecords.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
// Takes void* so that it fits as the deleter of the held-records ledger; the cast restores the
// type the record was made with. The memory label must stay the one AdoptNewRectOffset allocates
// with.
void DeleteRectOffsetRecord(void* record)
{
    TOVAN_DELETE(static_cast<RectOffset*>(record), kMemScriptingNativeRuntime);
}

// Adoption, Cleanup and the shutdown hook reach the ledger through this accessor, so a record
// added by one is found by the others.
ScriptHeldRecords& HeldRectOffsets() { return ScriptHeldRecordsOf<&DeleteRectOffsetRecord>(); }

// The object's own record, freed by its finalizer or, still held, at the runtime's shutdown.
void AdoptNewRectOffset(ScriptingObjectPtr self, const RectOffset& value)
{
    HeldRectOffsets().AdoptFor(self, TOVAN_NEW(RectOffset, kMemScriptingNativeRuntime)(value));
}

// Resolves the receiver for the property and rect calls. The lookup notes its failure in
// `pending`, and RaisePending must stay between it and the dereference: without it a missing
// record would be read through null.
RectOffset& Self(ScriptingObjectPtr self)
{
    PendingScriptingException pending;
    RectOffset* record = static_cast<RectOffset*>(ResolveHandleReceiver(self, pending));
    RaisePending(pending);
    return *record;
}

// A second Init keeps the record it has: replacing it would leak the first.
void RectOffset_Init(ScriptingObjectPtr self)
{
    // A null receiver is ignored here rather than raised, unlike in the calls that go through
    // Self.
    if (self != nullptr && GetScriptingObjectCachedPtr(self) == nullptr)
        AdoptNewRectOffset(self, RectOffset());
}

// Runs on the runtime's finalizer thread; the record is detached before it is freed, and one the
// runtime's shutdown already freed is left alone.
void RectOffset_Cleanup(ScriptingObjectPtr self)
{
    if (self == nullptr)
        return;
    RectOffset* record = static_cast<RectOffset*>(GetScriptingObjectCachedPtr(self));
    // The pointer has to be read before this line clears it, since the local copy is then what the
    // ledger is asked about.
    SetScriptingObjectCachedPtr(self, nullptr);
    // Remove's answer decides who frees: true means this call took the record off the ledger and
    // must delete it, false means it was no longer held and must not be touched.
    if (HeldRectOffsets().Remove(record))
        DeleteRectOffsetRecord(record);
}

// The accessors resolve the receiver anew on each call and store values unchecked, so negative
// offsets are kept as given.
int32_t RectOffset_get_left(ScriptingObjectPtr self) { return Self(self).m_Left; }
void RectOffset_set_left(ScriptingObjectPtr self, int32_t value) { Self(self).m_Left = value; }
int32_t RectOffset_get_right(ScriptingObjectPtr self) { return Self(self).m_Right; }
void RectOffset_set_right(ScriptingObjectPtr self, int32_t value) { Self(self).m_Right = value; }
int32_t RectOffset_get_top(ScriptingObjectPtr self) { return Self(self).m_Top; }
void RectOffset_set_top(ScriptingObjectPtr self, int32_t value) { Self(self).m_Top = value; }
int32_t RectOffset_get_bottom(ScriptingObjectPtr self) { return Self(self).m_Bottom; }
void RectOffset_set_bottom(ScriptingObjectPtr self, int32_t value) { Self(self).m_Bottom = value; }

// Sums in 32-bit ints wrap like the managed side's unchecked arithmetic instead of overflowing.
int32_t WrappingSum(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

// Left 3 and right 5 give 8; left 2147483647 and right 1 wrap to -2147483648.
int32_t RectOffset_get_horizontal(ScriptingObjectPtr self)
{
    const RectOffset& r = Self(self);
    return WrappingSum(r.m_Left, r.m_Right);
}

int32_t RectOffset_get_vertical(ScriptingObjectPtr self)
{
    const RectOffset& r = Self(self);
    return WrappingSum(r.m_Top, r.m_Bottom);
}

// Grows the rect outward: the origin moves by left and top, the size grows by both sides. With
// left 1, right 2, top 3 and bottom 4, the rect (10, 20, 100, 50) becomes (9, 17, 103, 57).
void RectOffset_INTERNAL_CALL_Add(ScriptingObjectPtr self, const Rectf* rect, Rectf* out)
{
    const RectOffset& r = Self(self);
    // The sides are converted one by one and added as floats, so the integer wrap of the
    // horizontal and vertical sums does not occur here; ints beyond 2^24 may round.
    const float left = float(r.m_Left), right = float(r.m_Right), top = float(r.m_Top), bottom = float(r.m_Bottom);
    *out = Rectf(rect->x - left, rect->y - top, (rect->width + left) + right, (rect->height + top) + bottom);
}

// The inverse of Add: (9, 17, 103, 57) with the same sides goes back to (10, 20, 100, 50). Nothing
// is clamped, so a width of 4 less 3 on the left and 3 on the right becomes -2.
void RectOffset_INTERNAL_CALL_Remove(ScriptingObjectPtr self, const Rectf* rect, Rectf* out)
{
    const RectOffset& r = Self(self);
    const float left = float(r.m_Left), right = float(r.m_Right), top = float(r.m_Top), bottom = float(r.m_Bottom);
    *out = Rectf(rect->x + left, rect->y + top, (rect->width - left) - right, (rect->height - top) - bottom);
}

// The class prefix is joined by literal concatenation, so `name` must be a string literal. The
// cast drops the signature: the compiler cannot check a function against its script declaration.
#define RECT_OFFSET_CALL(name, function) { "TovanEngine.RectOffset::" name, reinterpret_cast<const void*>(function) }
const InternalCallEntry kRectOffsetCalls[] = {
    RECT_OFFSET_CALL("Init", RectOffset_Init),
    RECT_OFFSET_CALL("Cleanup", RectOffset_Cleanup),
    RECT_OFFSET_CALL("get_left", RectOffset_get_left),
    RECT_OFFSET_CALL("set_left", RectOffset_set_left),
    RECT_OFFSET_CALL("get_right", RectOffset_get_right),
    RECT_OFFSET_CALL("set_right", RectOffset_set_right),
    RECT_OFFSET_CALL("get_top", RectOffset_get_top),
    RECT_OFFSET_CALL("set_top", RectOffset_set_top),
    RECT_OFFSET_CALL("get_bottom", RectOffset_get_bottom),
    RECT_OFFSET_CALL("set_bottom", RectOffset_set_bottom),
    RECT_OFFSET_CALL("get_horizontal", RectOffset_get_horizontal),
    RECT_OFFSET_CALL("get_vertical", RectOffset_get_vertical),
    RECT_OFFSET_CALL("INTERNAL_CALL_Add", RectOffset_INTERNAL_CALL_Add),
    RECT_OFFSET_CALL("INTERNAL_CALL_Remove", RectOffset_INTERNAL_CALL_Remove),
    { nullptr, nullptr },
};
#undef RECT_OFFSET_CALL
}

ScriptingObjectPtr CreateScriptRectOffset(const RectOffset& value)
{
    ScriptingClassPtr klass = GetCoreScriptingClasses().Class(kCoreRectOffset);
    if (klass == nullptr)
        return nullptr;
    // No constructor runs on this object, so Init has not given it a record; it is adopted here
    // instead. If creation fails, no record is allocated and null is returned.
    ScriptingObjectPtr object = CreateScriptingObject(klass);
    if (object != nullptr)
        AdoptNewRectOffset(object, value);
    return object;
}

RectOffset* GetScriptRectOffset(ScriptingObjectPtr object)
{
    return static_cast<RectOffset*>(GetWrapperNativePtr(object));
}

void RegisterRectOffsetBindings()
{
    RegisterInternalCallBlock(kRectOffsetCalls);
    // Covers records whose finalizer has not run by the time the runtime goes away.
    ReleaseScriptHeldRecordsAtShutdown(HeldRectOffsets());
}
