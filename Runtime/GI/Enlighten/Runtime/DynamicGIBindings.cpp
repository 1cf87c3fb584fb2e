/*
 * Forwards script calls to the current realtime GI manager, through a table of name and function
 * pairs handed over in one block at registration. Each function fetches the manager anew and copes
 * with its absence: the getters answer false and the other calls return without effect. Only the
 * environment call raises script exceptions; the emission and material calls discard the manager's
 * success result.
 */
#include "Runtime/GI/Enlighten/Runtime/DynamicGIBindings.h"
#include "Runtime/GI/Enlighten/Runtime/EnlightenRuntimeManager.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Object.h"

namespace
{
// Without a manager the answer is false, yet a manager that has no update manager answers true.
bool DynamicGI_get_isConverged()
{
    EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager();
    return manager != nullptr && manager->IsConverged();
}

bool DynamicGI_get_synchronousMode()
{
    EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager();
    return manager != nullptr && manager->synchronousMode;
}

void DynamicGI_set_synchronousMode(bool value)
{
    if (EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager())
        manager->synchronousMode = value;
}

void DynamicGI_INTERNAL_CALL_SetEmissive(ScriptingObjectPtr renderer, const ColorRGBAf* colour)
{
    EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager();
    if (manager == nullptr)
        return;
    // A renderer with no engine object is passed on as ID 0 and left to the manager's renderer
    // lookup. The colour is read here, so it must not be null.
    Object* object = GetEngineObjectFromScriptingObject(renderer);
    (void)manager->SetRendererEmissive(object != nullptr ? object->GetInstanceID() : 0, *colour);
}

void DynamicGI_SetEnvironmentData(ScriptingArrayPtr input)
{
    EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager();
    if (manager == nullptr)
        return;
    const int32_t face = manager->GetEnvironmentResolution();
    // Six faces of face * face texels with four floats each, hence 24: a face of 16 texels needs
    // 16 * 16 * 24 = 6144 floats.
    const int32_t expected = face * face * 24;
    const int32_t count = input != nullptr ? GetScriptingArrayLength(input) : 0;
    // A null array skips this check and reaches the manager with count 0, which only resets its
    // environment hash. An empty array that is not null fails here, as long as the face resolution
    // is not zero.
    if (input != nullptr && count != expected)
        RaiseArgumentException("Array size is wrong. It must have %d elements. The resolution of each face is %dx%d texels.", expected, face, face);
    const float* values = count > 0 ? static_cast<const float*>(GetScriptingArrayElementPtr(input, 0, sizeof(float))) : nullptr;
    // The manager copies the values into its own buffer, so the pointer into the script array is
    // needed only during this call.
    if (!manager->SetEnvironmentData(values, static_cast<size_t>(count)))
        RaiseArgumentException("Failed setting GI environment data: Memory allocation failure.");
}

void RendererExtensions_UpdateGIMaterialsForRenderer(ScriptingObjectPtr renderer)
{
    EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager();
    Object* object = manager != nullptr ? GetEngineObjectFromScriptingObject(renderer) : nullptr;
    if (object != nullptr)
        (void)manager->UpdateRendererGIMaterials(object->GetInstanceID());
}

// One token gives both the script name and the function, so a function here must be called
// DynamicGI_ plus the exact script method name.
#define DYNAMIC_GI_CALL(name) {"TovanEngine.DynamicGI::" #name, reinterpret_cast<const void*>(DynamicGI_##name)}
// The pair of nulls ends the table and must stay last, because registration receives no count.
const InternalCallEntry kDynamicGICalls[] = {
    DYNAMIC_GI_CALL(get_isConverged),
    DYNAMIC_GI_CALL(get_synchronousMode),
    DYNAMIC_GI_CALL(set_synchronousMode),
    DYNAMIC_GI_CALL(INTERNAL_CALL_SetEmissive),
    DYNAMIC_GI_CALL(SetEnvironmentData),
    {"TovanEngine.RendererExtensions::UpdateGIMaterialsForRenderer", reinterpret_cast<const void*>(RendererExtensions_UpdateGIMaterialsForRenderer)},
    {nullptr, nullptr},
};
#undef DYNAMIC_GI_CALL
}

void RegisterDynamicGIBindings()
{
    RegisterInternalCallBlock(kDynamicGICalls);
}
