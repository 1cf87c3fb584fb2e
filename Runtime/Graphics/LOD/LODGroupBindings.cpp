// Script entries of LOD groups. Receivers are resolved before anything is allocated, since
// raising unwinds past native frames without running destructors; SetLODs checks its levels
// before it resolves the group, so it frees them before it raises.
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/Graphics/LOD/LODGroup.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"

namespace
{
// A script LOD: two floats and a reference to its renderer array.
struct ScriptLOD
{
    // This struct is laid over the elements of the managed array, so the order and types of its
    // fields must match the managed LOD, and its size is the element stride. With 8-byte pointers
    // that is 4 + 4 + 8 = 16 bytes.
    float screenRelativeTransitionHeight;
    float fadeTransitionWidth;
    ScriptingArrayPtr renderers;
};

// A missing object and one of another type raise the same exception. The raise does not return, so
// the cast is reached only with a real LODGroup.
LODGroup& Self(ScriptingObjectPtr self)
{
    Object* object = GetEngineObjectFromScriptingObject(self);
    if (object == nullptr || !object->Is<LODGroup>())
        RaiseNullException();
    return static_cast<LODGroup&>(*object);
}

// The duration belongs to the manager and is shared by its groups; without a manager it reads as
// 0.
float LODGroup_get_crossFadeAnimationDuration()
{
    LODGroupManager* manager = GetLODGroupManager();
    return manager != nullptr ? manager->GetCrossFadeAnimationDuration() : 0.0f;
}

void LODGroup_set_crossFadeAnimationDuration(float value)
{
    // Written as a negated comparison so that NaN is refused too, which a test for value <= 0
    // would let through.
    if (!(value > 0.0f))
        RaiseArgumentException("Duration must be positive.");
    // Without a manager the value is dropped silently.
    if (LODGroupManager* manager = GetLODGroupManager())
        manager->SetCrossFadeAnimationDuration(value);
}

void LODGroup_INTERNAL_get_localReferencePoint(ScriptingObjectPtr self, Vector3f* out)
{
    // The receiver is resolved before the pointer is tested, so a bad receiver raises even if
    // there is nowhere to write the result.
    LODGroup& group = Self(self);
    if (out != nullptr)
        *out = group.GetLocalReferencePoint();
}

void LODGroup_INTERNAL_set_localReferencePoint(ScriptingObjectPtr self, const Vector3f* value)
{
    LODGroup& group = Self(self);
    // A null value leaves the point alone. Otherwise the setter also renews the manager's record
    // and the bindings of a registered group.
    if (value != nullptr)
        group.SetLocalReferencePoint(*value);
}

// These short entries add only the receiver check and the conversion of types; early returns,
// range tests and warnings are left to the LODGroup methods.
float LODGroup_get_size(ScriptingObjectPtr self) { return Self(self).GetSize(); }
void LODGroup_set_size(ScriptingObjectPtr self, float size) { Self(self).SetSize(size); }
int32_t LODGroup_get_lodCount(ScriptingObjectPtr self) { return int32_t(Self(self).GetLODCount()); }
int32_t LODGroup_get_fadeMode(ScriptingObjectPtr self) { return Self(self).GetFadeMode(); }
void LODGroup_set_fadeMode(ScriptingObjectPtr self, int32_t mode) { Self(self).SetFadeMode(mode); }
// Flags cross the script boundary as one byte: 0 or 1 on the way out, and any nonzero value counts
// as true on the way in.
uint8_t LODGroup_get_animateCrossFading(ScriptingObjectPtr self) { return Self(self).GetAnimateCrossFading() ? 1 : 0; }
void LODGroup_set_animateCrossFading(ScriptingObjectPtr self, uint8_t flag) { Self(self).SetAnimateCrossFading(flag != 0); }
uint8_t LODGroup_get_enabled(ScriptingObjectPtr self) { return Self(self).GetEnabled() ? 1 : 0; }
void LODGroup_set_enabled(ScriptingObjectPtr self, uint8_t flag) { Self(self).SetEnabled(flag != 0); }
void LODGroup_RecalculateBounds(ScriptingObjectPtr self) { Self(self).RecalculateBounds(); }
void LODGroup_ForceLOD(ScriptingObjectPtr self, int32_t index) { Self(self).ForceLOD(index); }

// The result can be null, which LODGroup_GetLODs tests before it creates an array.
ScriptingClassPtr ScriptLODClass()
{
    return GetScriptingClass("TovanEngine.CoreModule.dll", "TovanEngine", "LOD");
}

// By name: the engine's Renderer is abstract, so the type table has no class of its own for it.
ScriptingClassPtr ScriptRendererClass()
{
    return GetScriptingClass("TovanEngine.CoreModule.dll", "TovanEngine", "Renderer");
}

ScriptingArrayPtr LODGroup_GetLODs(ScriptingObjectPtr self)
{
    LODGroup& group = Self(self);
    ScriptingClassPtr lodClass = ScriptLODClass();
    ScriptingClassPtr rendererClass = ScriptRendererClass();
    // Without the managed classes (logged by the look-ups) there is nothing to build the arrays of.
    if (lodClass == nullptr || rendererClass == nullptr)
        return nullptr;
    // The count is already limited to the supported levels, so surplus stored levels do not reach
    // the script.
    const uint32_t count = group.GetLODCount();
    ScriptingArrayPtr result = CreateScriptingArray(lodClass, int32_t(sizeof(ScriptLOD)), int32_t(count));
    for (uint32_t i = 0; i < count; ++i)
    {
        const LOD& level = group.GetLOD(i);
        // Renderers are objects, so each element is one pointer wide, unlike the outer array,
        // which holds whole ScriptLOD values.
        ScriptingArrayPtr renderers = CreateScriptingArray(rendererClass, int32_t(sizeof(void*)), int32_t(level.renderers.size()));
        for (size_t r = 0; r < level.renderers.size(); ++r)
        {
            Renderer* renderer = level.renderers[r].renderer;
            // A reference that resolves to nothing becomes null in its slot, so script indices
            // still match the stored list.
            SetScriptingArrayObjectElement(renderers, int32_t(r), renderer != nullptr ? GetScriptingWrapper(renderer) : nullptr);
        }
        // The element's address is taken only after the renderer array and its wrappers exist, so
        // none of them is created between taking the address and the last write through it.
        ScriptLOD* element = static_cast<ScriptLOD*>(GetScriptingArrayElementPtr(result, int32_t(i), int32_t(sizeof(ScriptLOD))));
        element->screenRelativeTransitionHeight = level.screenRelativeHeight;
        element->fadeTransitionWidth = level.fadeTransitionWidth;
        // A reference written into the memory of a managed array goes through the runtime's own
        // store, while the plain floats above can be assigned directly.
        StoreScriptingReference(&element->renderers, reinterpret_cast<ScriptingObjectPtr>(renderers));
    }
    return result;
}

// The script's levels as engine levels: at most the first eight elements are read (a longer array
// warns), then checked. False when the checks refuse them.
bool ReadScriptLODs(ScriptingArrayPtr array, dynamic_array<LOD>& levels)
{
    // The warning about a long array is given here. CheckLODs later sees a list already cut to
    // size and does not repeat it.
    const uint32_t count = LODGroup::ClampLODCount(GetScriptingArrayLength(array));
    for (uint32_t i = 0; i < count; ++i)
    {
        const ScriptLOD* element = static_cast<const ScriptLOD*>(GetScriptingArrayElementPtr(array, int32_t(i), int32_t(sizeof(ScriptLOD))));
        // The level is filled in place, which saves copying its renderer list. The reference holds
        // because nothing is added to levels before the next pass.
        LOD& level = levels.emplace_back();
        level.screenRelativeHeight = element->screenRelativeTransitionHeight;
        level.fadeTransitionWidth = element->fadeTransitionWidth;
        // A null renderer array is accepted as a level that draws nothing.
        const int32_t rendererCount = element->renderers != nullptr ? GetScriptingArrayLength(element->renderers) : 0;
        level.renderers.reserve(size_t(rendererCount > 0 ? rendererCount : 0));
        for (int32_t r = 0; r < rendererCount; ++r)
        {
            Object* renderer = GetEngineObjectFromScriptingObject(GetScriptingArrayObjectElement(element->renderers, r));
            LODRenderer entry;
            // A null entry is kept with the empty id instead of being dropped, so positions
            // survive a round trip through LODGroup_GetLODs. Binding and bounds calculation skip
            // such entries.
            entry.renderer.SetInstanceID(renderer != nullptr ? renderer->GetInstanceID() : kInstanceIDNone);
            level.renderers.push_back(entry);
        }
    }
    return LODGroup::CheckLODs(levels);
}

void LODGroup_SetLODs(ScriptingObjectPtr self, ScriptingArrayPtr array)
{
    // Raised before any native array exists, so there is nothing to free at this point.
    if (array == nullptr)
        RaiseArgumentNullException("lods");
    bool receiverMissing = false;
    {
        dynamic_array<LOD> levels(kMemTempAlloc);
        // A refused list ends the call without an exception, since CheckLODs has already logged
        // the error. The receiver is not looked at in that case, so a missing one goes unreported.
        if (!ReadScriptLODs(array, levels))
            return;
        // The receiver is looked up only after the checks, and raised on only once the levels
        // are freed: a raise skips the destructors of this frame.
        Object* object = GetEngineObjectFromScriptingObject(self);
        if (object == nullptr || !object->Is<LODGroup>())
            receiverMissing = true;
        else
        {
            LODGroup& group = static_cast<LODGroup&>(*object);
            // The unchecked setter is enough, because the levels were clamped and checked while
            // being read. Recalculating the bounds must come second, as it works from the
            // renderers just stored.
            group.SetLODs(levels.data(), uint32_t(levels.size()));
            group.RecalculateBounds();
        }
    }
    if (receiverMissing)
        RaiseNullException();
}

// Each name pairs a managed method with its native function. The casts to an untyped pointer hide
// the signatures from the compiler, so parameters and return type have to be kept equal to the
// managed declaration by hand. New entries go before the closing pair of nulls.
const InternalCallEntry kLODGroupCalls[] = {
    {"TovanEngine.LODGroup::INTERNAL_get_localReferencePoint", reinterpret_cast<const void*>(LODGroup_INTERNAL_get_localReferencePoint)},
    {"TovanEngine.LODGroup::INTERNAL_set_localReferencePoint", reinterpret_cast<const void*>(LODGroup_INTERNAL_set_localReferencePoint)},
    {"TovanEngine.LODGroup::get_size", reinterpret_cast<const void*>(LODGroup_get_size)},
    {"TovanEngine.LODGroup::set_size", reinterpret_cast<const void*>(LODGroup_set_size)},
    {"TovanEngine.LODGroup::get_lodCount", reinterpret_cast<const void*>(LODGroup_get_lodCount)},
    {"TovanEngine.LODGroup::get_fadeMode", reinterpret_cast<const void*>(LODGroup_get_fadeMode)},
    {"TovanEngine.LODGroup::set_fadeMode", reinterpret_cast<const void*>(LODGroup_set_fadeMode)},
    {"TovanEngine.LODGroup::get_animateCrossFading", reinterpret_cast<const void*>(LODGroup_get_animateCrossFading)},
    {"TovanEngine.LODGroup::set_animateCrossFading", reinterpret_cast<const void*>(LODGroup_set_animateCrossFading)},
    {"TovanEngine.LODGroup::get_crossFadeAnimationDuration", reinterpret_cast<const void*>(LODGroup_get_crossFadeAnimationDuration)},
    {"TovanEngine.LODGroup::set_crossFadeAnimationDuration", reinterpret_cast<const void*>(LODGroup_set_crossFadeAnimationDuration)},
    {"TovanEngine.LODGroup::get_enabled", reinterpret_cast<const void*>(LODGroup_get_enabled)},
    {"TovanEngine.LODGroup::set_enabled", reinterpret_cast<const void*>(LODGroup_set_enabled)},
    {"TovanEngine.LODGroup::RecalculateBounds", reinterpret_cast<const void*>(LODGroup_RecalculateBounds)},
    {"TovanEngine.LODGroup::GetLODs", reinterpret_cast<const void*>(LODGroup_GetLODs)},
    {"TovanEngine.LODGroup::SetLODs", reinterpret_cast<const void*>(LODGroup_SetLODs)},
    {"TovanEngine.LODGroup::ForceLOD", reinterpret_cast<const void*>(LODGroup_ForceLOD)},
    {nullptr, nullptr},
};

void RegisterLODGroupBindings()
{
    RegisterInternalCallBlock(kLODGroupCalls);
}

struct LODGroupBindingsRegistration
{
    // The static object below runs this constructor during static initialisation, when it only
    // queues the callback. The table itself is registered later, when the lifecycle event calls
    // RegisterLODGroupBindings.
    LODGroupBindingsRegistration() { GetEngineLifecycleCallbacks().afterInternalCallsRegistered.Register(&RegisterLODGroupBindings); }
} s_LODGroupBindingsRegistration;
}
