// Script calls of Graphics that bind render targets given as RenderBuffers, at once on the main
// thread's device. Every buffer is resolved through its render texture before anything changes;
// a validation failure raises and binds nothing.
#include <algorithm>
#include "Runtime/Camera/CameraBindingBlocks.h"
#include "Runtime/Camera/CameraRender/ScriptRenderTargets.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
// The outcome of ResolveAndValidate, passed on to the bind. Colour slots at or beyond count keep
// their default value.
struct ResolvedTargets
{
    ResolvedRenderBuffer colors[kMaxColorRenderTargets];
    // The number the script asked for, not the number resolved; until validation has passed it may
    // be larger than the array.
    int32_t count = 0;
    ResolvedRenderBuffer depth;
};

// Only the first eight colour buffers are looked at; count is what validation reports against.
ResolvedTargets ResolveAndValidate(const ScriptRenderBuffer* colors, int32_t count, const ScriptRenderBuffer* depth)
{
    GfxDevice& device = GetGfxDevice();
    ResolvedTargets targets;
    // A null colour pointer forces the count to 0, so the loop below never reads through it.
    targets.count = colors != nullptr ? count : 0;
    // The bound protects the fixed array. With ten buffers given, slots 0 to 7 are filled while
    // count stays 10, so validation still sees the real number.
    for (int32_t i = 0; i < std::min(targets.count, int32_t(kMaxColorRenderTargets)); ++i)
        targets.colors[i] = ResolveRenderBuffer(colors[i], device);
    // Without a depth buffer the default-made entry goes into validation and binding.
    if (depth != nullptr)
        targets.depth = ResolveRenderBuffer(*depth, device);
    // Comes after all resolving and before any binding: a raise here leaves the function, so no
    // caller gets as far as changing the device's targets.
    const RenderTargetError error = ValidateRenderTargets(targets.colors, targets.count, targets.depth);
    if (error != RenderTargetError::kNone)
        RaiseTovanException("%s", RenderTargetErrorMessage(error));
    return targets;
}

// Null and empty arrays both come out as count 0 with a null pointer, since element 0 may be asked
// for only when there is one. The buffers are read in place, so the script's struct must have the
// layout of ScriptRenderBuffer.
const ScriptRenderBuffer* ArrayBuffers(ScriptingArrayPtr array, int32_t& count)
{
    count = array != nullptr ? GetScriptingArrayLength(array) : 0;
    return count > 0 ? static_cast<const ScriptRenderBuffer*>(GetScriptingArrayElementPtr(array, 0, int32_t(sizeof(ScriptRenderBuffer)))) : nullptr;
}

// Shared end of the two simple calls, which bring no actions of their own. Its targets argument is
// validated before the call, so a failed validation raises before any pending action is taken.
void BindWithPendingActions(const ResolvedTargets& targets, int32_t mip, int32_t face, int32_t slice)
{
    const RenderTargetActions actions = TakePendingActions(targets.colors, targets.count, targets.depth);
    (void)BindRenderTargets(targets.colors, targets.count, targets.depth, actions, mip, face, slice);
}

void Graphics_Internal_SetRTSimple(const ScriptRenderBuffer* color, const ScriptRenderBuffer* depth, int32_t mip, int32_t face, int32_t slice)
{
    // One colour buffer is treated as an array of one. A null colour gives count 0, which leaves
    // it to validation whether the depth buffer alone will do.
    BindWithPendingActions(ResolveAndValidate(color, color != nullptr ? 1 : 0, depth), mip, face, slice);
}

void Graphics_Internal_SetMRTSimple(ScriptingArrayPtr colors, const ScriptRenderBuffer* depth, int32_t mip, int32_t face, int32_t slice)
{
    int32_t count = 0;
    const ScriptRenderBuffer* buffers = ArrayBuffers(colors, count);
    // ArrayBuffers has to run first, in its own statement, because it sets the count used here.
    BindWithPendingActions(ResolveAndValidate(buffers, count, depth), mip, face, slice);
}

// The action arrays are read for the colour buffers bound, and only as far as they reach.
void Graphics_Internal_SetMRTFullSetup(ScriptingArrayPtr colors, const ScriptRenderBuffer* depth, int32_t mip, int32_t face, int32_t slice,
                                       ScriptingArrayPtr colorLoads, ScriptingArrayPtr colorStores, int32_t depthLoad, int32_t depthStore)
{
    int32_t count = 0;
    const ScriptRenderBuffer* buffers = ArrayBuffers(colors, count);
    // Unlike the simple calls, this one takes its load and store actions from the arguments and
    // leaves the pending ones alone.
    const ResolvedTargets targets = ResolveAndValidate(buffers, count, depth);
    RenderTargetActions actions;
    const int32_t n = std::min(targets.count, int32_t(kMaxColorRenderTargets));
    // A null action array counts as one of length 0, so the loop needs no separate null test.
    const int32_t loads = colorLoads != nullptr ? GetScriptingArrayLength(colorLoads) : 0;
    const int32_t stores = colorStores != nullptr ? GetScriptingArrayLength(colorStores) : 0;
    for (int32_t i = 0; i < n; ++i)
    {
        // Script elements are four bytes wide and narrowed to one. Where the array is too short
        // the action is 0: with three colour buffers and one load action, slot 0 gets the script's
        // value and slots 1 and 2 get 0.
        actions.colorLoad[i] = i < loads ? uint8_t(*static_cast<const int32_t*>(GetScriptingArrayElementPtr(colorLoads, i, 4))) : 0;
        actions.colorStore[i] = i < stores ? uint8_t(*static_cast<const int32_t*>(GetScriptingArrayElementPtr(colorStores, i, 4))) : 0;
    }
    // Depth has a single action of each kind, set even when no depth buffer was given.
    actions.depthLoad = uint8_t(depthLoad);
    actions.depthStore = uint8_t(depthStore);
    (void)BindRenderTargets(targets.colors, targets.count, targets.depth, actions, mip, face, slice);
}

// Each name must match the script side's declaration, and the cast hides a parameter mismatch from
// the compiler. The null pair ends the table.
const InternalCallEntry kGraphicsRenderTargetCalls[] = {
    {"TovanEngine.Graphics::Internal_SetRTSimple", reinterpret_cast<const void*>(Graphics_Internal_SetRTSimple)},
    {"TovanEngine.Graphics::Internal_SetMRTSimple", reinterpret_cast<const void*>(Graphics_Internal_SetMRTSimple)},
    {"TovanEngine.Graphics::Internal_SetMRTFullSetup", reinterpret_cast<const void*>(Graphics_Internal_SetMRTFullSetup)},
    {nullptr, nullptr},
};
}

void RegisterGraphicsRenderTargetBindings()
{
    RegisterInternalCallBlock(kGraphicsRenderTargetCalls);
}
