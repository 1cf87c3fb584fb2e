// Script calls of SpriteMask. Each resolves its mask first: a null or destroyed mask raises a
// NullReferenceException with an empty message.
#include "Modules/SpriteMask/SpriteMaskBindings.h"

#include "Modules/SpriteMask/SpriteMask.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"

namespace
{
// Turns a script reference into the mask behind it. An object of another type raises the same
// exception as a missing one. The line after the check dereferences the pointer, so this relies on
// the raise not returning.
SpriteMask& MaskReceiver(ScriptingObjectPtr self)
{
    Object* object = GetEngineObjectFromScriptingObject(self);
    if (object == nullptr || !object->Is<SpriteMask>())
        RaiseNullException();
    return static_cast<SpriteMask&>(*object);
}

ScriptingObjectPtr SpriteMask_get_sprite(ScriptingObjectPtr self)
{
    // Works from the instance ID stored in the mask, not from the cached sprite pointer that the
    // render nodes use.
    return GetScriptingWrapper(PPtr<Sprite>::FromInstanceID(MaskReceiver(self).GetSpriteInstanceID()).Get());
}
void SpriteMask_set_sprite(ScriptingObjectPtr self, ScriptingObjectPtr sprite)
{
    // Only the ID is handed to the mask. It is read before the receiver is resolved, but nothing
    // is stored until the mask has been found.
    const InstanceID id = GetInstanceIDFromScriptingObject(sprite);
    MaskReceiver(self).SetSprite(id);
}
float SpriteMask_get_alphaCutoff(ScriptingObjectPtr self) { return MaskReceiver(self).GetAlphaCutoff(); }
void SpriteMask_set_alphaCutoff(ScriptingObjectPtr self, float cutoff) { MaskReceiver(self).SetAlphaCutoff(cutoff); }
uint8_t SpriteMask_get_isCustomRangeActive(ScriptingObjectPtr self) { return MaskReceiver(self).GetIsCustomRangeActive() ? 1 : 0; }
// Flags cross the script boundary as bytes: any non-zero value counts as true here, while the
// getter returns exactly 0 or 1.
void SpriteMask_set_isCustomRangeActive(ScriptingObjectPtr self, uint8_t active) { MaskReceiver(self).SetIsCustomRangeActive(active != 0); }
int32_t SpriteMask_get_frontSortingLayerID(ScriptingObjectPtr self) { return MaskReceiver(self).GetFrontSortingLayerID(); }
// Takes a layer's unique ID, not its index in the list. An unknown ID such as 999 is logged as an
// error and the old layer stays.
void SpriteMask_set_frontSortingLayerID(ScriptingObjectPtr self, int32_t id) { MaskReceiver(self).SetFrontSortingLayerID(id); }
int32_t SpriteMask_get_frontSortingOrder(ScriptingObjectPtr self) { return MaskReceiver(self).GetFrontSortingOrder(); }
// Only the low 16 bits survive, so 0x10007 is stored as 7. Lowering the front end can pull the
// back end down too: with both at 5, setting 2 here makes both 2.
void SpriteMask_set_frontSortingOrder(ScriptingObjectPtr self, int32_t order) { MaskReceiver(self).SetFrontSortingOrder(order); }
int32_t SpriteMask_get_backSortingLayerID(ScriptingObjectPtr self) { return MaskReceiver(self).GetBackSortingLayerID(); }
void SpriteMask_set_backSortingLayerID(ScriptingObjectPtr self, int32_t id) { MaskReceiver(self).SetBackSortingLayerID(id); }
int32_t SpriteMask_get_backSortingOrder(ScriptingObjectPtr self) { return MaskReceiver(self).GetBackSortingOrder(); }
// Held at the front order while both ends share a layer: with the front at 5, setting 9 stores 5.
void SpriteMask_set_backSortingOrder(ScriptingObjectPtr self, int32_t order) { MaskReceiver(self).SetBackSortingOrder(order); }
// The box is returned through a pointer, and a failed receiver raises before anything is written
// to it.
void SpriteMask_INTERNAL_CALL_GetSpriteBounds(ScriptingObjectPtr self, AABB* out) { *out = MaskReceiver(self).GetSpriteBounds(); }

// The prefix is joined by literal concatenation, so name must be a string literal. The cast drops
// the function's signature, so the compiler can't check it against the script declaration.
#define MASK_CALL(name, function) {"TovanEngine.SpriteMask::" name, reinterpret_cast<const void*>(function)}
// The null pair closes the table, so new calls go above it.
const InternalCallEntry kSpriteMaskCalls[] = {
    MASK_CALL("get_sprite", SpriteMask_get_sprite),
    MASK_CALL("set_sprite", SpriteMask_set_sprite),
    MASK_CALL("get_alphaCutoff", SpriteMask_get_alphaCutoff),
    MASK_CALL("set_alphaCutoff", SpriteMask_set_alphaCutoff),
    MASK_CALL("get_isCustomRangeActive", SpriteMask_get_isCustomRangeActive),
    MASK_CALL("set_isCustomRangeActive", SpriteMask_set_isCustomRangeActive),
    MASK_CALL("get_frontSortingLayerID", SpriteMask_get_frontSortingLayerID),
    MASK_CALL("set_frontSortingLayerID", SpriteMask_set_frontSortingLayerID),
    MASK_CALL("get_frontSortingOrder", SpriteMask_get_frontSortingOrder),
    MASK_CALL("set_frontSortingOrder", SpriteMask_set_frontSortingOrder),
    MASK_CALL("get_backSortingLayerID", SpriteMask_get_backSortingLayerID),
    MASK_CALL("set_backSortingLayerID", SpriteMask_set_backSortingLayerID),
    MASK_CALL("get_backSortingOrder", SpriteMask_get_backSortingOrder),
    MASK_CALL("set_backSortingOrder", SpriteMask_set_backSortingOrder),
    MASK_CALL("INTERNAL_CALL_GetSpriteBounds", SpriteMask_INTERNAL_CALL_GetSpriteBounds),
    {nullptr, nullptr},
};
#undef MASK_CALL
}

void RegisterSpriteMaskBindings()
{
    RegisterInternalCallBlock(kSpriteMaskCalls);
}
