// Script calls of the render context, the script cull and the draw settings. The context and each
// cull reach scripts as handles of generation-checked tables: a handle kept past its render call
// is refused (logged once) and the call records nothing. A raise unwinds past native frames, so
// every call decides first and raises as its last act, holding nothing.
#include <cstring>
#include "Runtime/Camera/CameraRender/CameraRenderRoad.h"
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/ComputeScripting/ComputeLightIndexBuffer.h"
#include "Runtime/Camera/ComputeScripting/ComputeScriptingWiring.h"
#include "Runtime/Camera/Lighting/LightIndices.h"
#include "Runtime/Camera/ScriptCull.h"
#include "Runtime/Camera/ScriptableRenderLoop/DrawRenderers.h"
#include "Runtime/Camera/ScriptableRenderLoop/LocalLightShadowMatrices.h"
#include "Runtime/Camera/ScriptableRenderLoop/ScriptableRenderContext.h"
#include "Runtime/Camera/ScriptableRenderLoop/ScriptableRenderLoopBindings.h"
#include "Runtime/Camera/ShadowCascades.h"
#include "Runtime/Graphics/RenderPassAttachment.h"
#include "Runtime/Mono/Bindings/BindingReceivers.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
// What a call has decided by the time its native work is over. kCallDone also covers a refused
// stale handle: that case is logged, not raised, so a script gets an exception only for a null
// argument or a bad count.
enum CallOutcome
{
    kCallDone,
    kCallRaiseNull,
    kCallRaiseArgument,
};

// For kCallDone this returns normally, so a call with a result computes it first, passes its
// outcome here and returns the result afterwards. The Do functions exist for this step: their
// locals are destroyed when they return, before a raise can unwind past them.
void Finish(CallOutcome outcome)
{
    if (outcome == kCallRaiseNull)
        RaiseNullException();
    // The text speaks of a count because the count test in DoDrawRenderers is the one place that
    // answers kCallRaiseArgument. Another use of that outcome would need its own message.
    if (outcome == kCallRaiseArgument)
        RaiseArgumentException("The count must lie within 0 and the length of the array.");
}

// The script's render context: a value whose first field is the context's handle. The old-style
// calls take the value by reference, the render pass calls the handle itself.
struct ScriptRenderContextValue
{
    // Holds the handle's number in a pointer-sized field, not an address. It is converted to
    // ScriptHandle and looked up, and must not be dereferenced.
    void* handle;
};

// A null return has two meanings, told apart by the outcome: kCallRaiseNull for a null handle,
// kCallDone for a stale one. Callers therefore return the outcome as it is whenever the context is
// null, and a stale handle ends the call quietly.
ScriptableRenderContext* ContextOf(void* handle, CallOutcome& outcome)
{
    ScriptHandleStatus status;
    ScriptableRenderContext* context = ResolveRenderContextHandle(ScriptHandle(reinterpret_cast<uintptr_t>(handle)), status);
    outcome = status == kScriptHandleNull ? kCallRaiseNull : kCallDone;
    return context;
}

// A missing value is treated like a value with a null handle, so both end in the same null
// exception.
ScriptableRenderContext* ContextOf(const ScriptRenderContextValue* value, CallOutcome& outcome)
{
    return ContextOf(value != nullptr ? value->handle : nullptr, outcome);
}

// The script's settings carry the cull as a handle; the record holds the cull. A stale handle
// logs once and refuses the draw; a null one records a draw that reports the missing cull.
bool ResolveCullField(const void* scriptSettings, size_t offset, CullResults*& out)
{
    // The settings arrive as plain bytes, so the handle is copied out with memcpy instead of being
    // read through a cast pointer, which would assume alignment and type. The offset comes from
    // the native record, so the cull field must sit at the same place in the script's struct.
    uint64_t handle;
    std::memcpy(&handle, static_cast<const uint8_t*>(scriptSettings) + offset, sizeof(handle));
    ScriptHandleStatus status;
    out = ResolveCullResultsHandle(handle, status);
    // Only the invalid status stops the draw. A null handle passes with true, so callers must not
    // take true to mean that a cull was found.
    if (status == kScriptHandleInvalid)
    {
        LogMessageOnce("The culling results are no longer valid: they are released when the render call that made them ends.", kLogError, 0);
        return false;
    }
    return true;
}

// Builds the native record from the script's bytes. Right after the copy the cull field still
// holds the handle's bits, so the record must not be used until ResolveCullField has replaced them
// with a pointer, nor at all when this answers false.
bool ToDrawRecord(const void* scriptSettings, DrawRenderersRecord& record)
{
    std::memcpy(static_cast<void*>(&record), scriptSettings, kScriptDrawRendererSettingsSize);
    // This is a native pointer, so it is set here and not taken from the script's memory.
    record.stateOverrides = nullptr;
    return ResolveCullField(scriptSettings, offsetof(DrawRenderersRecord, cullResults), record.cullResults);
}

// Answers kInstanceIDNone both for a reference without an engine object and for an object that is
// not a camera. DoCameraCommand turns that one value into the null exception.
int32_t CameraID(ScriptingObjectPtr camera)
{
    Object* object = GetEngineObjectFromScriptingObject(camera);
    return object != nullptr && object->Is<Camera>() ? object->GetInstanceID() : kInstanceIDNone;
}

// Same test as CameraID, for the calls that use the camera at once and need the object itself.
Camera* CameraOf(ScriptingObjectPtr camera)
{
    Object* object = GetEngineObjectFromScriptingObject(camera);
    return object != nullptr && object->Is<Camera>() ? static_cast<Camera*>(object) : nullptr;
}

// An object of another type comes back as null, just like an empty reference, so the static_cast
// is reached only after the type test.
RenderPassAttachment* AttachmentOf(ScriptingObjectPtr attachment)
{
    Object* object = GetEngineObjectFromScriptingObject(attachment);
    return object != nullptr && object->Is<RenderPassAttachment>() ? static_cast<RenderPassAttachment*>(object) : nullptr;
}

// ---- Render context ------------------------------------------------------------------------------
CallOutcome DoDrawRenderers(const ScriptRenderContextValue* handle, const void* settings, const RenderStateBlock* state, ScriptingArrayPtr mappings, int32_t count, bool withMap)
{
    CallOutcome outcome;
    ScriptableRenderContext* context = ContextOf(handle, outcome);
    if (context == nullptr)
        return outcome;
    if (settings == nullptr)
        return kCallRaiseNull;
    if (withMap)
    {
        // A null array counts as length 0. With 4 mappings a count of 0 to 4 passes and 5 or -1
        // raises; with a null array only 0 passes.
        const int32_t length = mappings != nullptr ? GetScriptingArrayLength(mappings) : 0;
        if (count < 0 || count > length)
            return kCallRaiseArgument;
    }
    DrawRenderersRecord record;
    // The stale cull has been logged by now, so the outcome is kCallDone: nothing is recorded and
    // the script goes on.
    if (!ToDrawRecord(settings, record))
        return kCallDone;
    if (withMap)
    {
        // With a count of 0 there may be no array or no first element to address, so the entries
        // stay null. Otherwise they point straight into the managed array, and the element size
        // given here must equal that of the script's struct.
        const RenderStateMapping* entries =
            count > 0 ? static_cast<const RenderStateMapping*>(GetScriptingArrayElementPtr(mappings, 0, int32_t(sizeof(RenderStateMapping)))) : nullptr;
        context->DrawRenderersWithStateMap(record, entries, count);
    }
    else if (state != nullptr)
        context->DrawRenderersWithState(record, *state);
    else
        context->DrawRenderers(record);
    return kCallDone;
}

void SRC_DrawRenderers(const ScriptRenderContextValue* handle, const void* settings)
{
    Finish(DoDrawRenderers(handle, settings, nullptr, nullptr, 0, false));
}

void SRC_DrawRenderersWithState(const ScriptRenderContextValue* handle, const void* settings, const RenderStateBlock* state)
{
    // A null state has to be caught here, because DoDrawRenderers reads it as a request for the
    // plain draw and would silently drop the override.
    Finish(state == nullptr ? kCallRaiseNull : DoDrawRenderers(handle, settings, state, nullptr, 0, false));
}

void SRC_DrawRenderersWithStateMap(const ScriptRenderContextValue* handle, const void* settings, ScriptingArrayPtr mappings, int32_t count)
{
    Finish(DoDrawRenderers(handle, settings, nullptr, mappings, count, true));
}

// Follows the same order as DoDrawRenderers: context, then settings, then cull.
CallOutcome DoDrawShadows(const ScriptRenderContextValue* handle, const void* settings)
{
    CallOutcome outcome;
    ScriptableRenderContext* context = ContextOf(handle, outcome);
    if (context == nullptr)
        return outcome;
    if (settings == nullptr)
        return kCallRaiseNull;
    DrawShadowsSettings record;
    // The whole native record is copied, so the script's struct must be at least this large and
    // laid out the same way. The cull field holds handle bits until the next step overwrites it.
    std::memcpy(&record, settings, sizeof(record));
    if (!ResolveCullField(settings, offsetof(DrawShadowsSettings, cullResults), record.cullResults))
        return kCallDone;
    context->DrawShadows(record);
    return kCallDone;
}

void SRC_DrawShadows(const ScriptRenderContextValue* handle, const void* settings)
{
    Finish(DoDrawShadows(handle, settings));
}

CallOutcome DoExecuteCommandBuffer(const ScriptRenderContextValue* handle, ScriptingObjectPtr buffer)
{
    CallOutcome outcome;
    ScriptableRenderContext* context = ContextOf(handle, outcome);
    if (context == nullptr)
        return outcome;
    // Fetches the native buffer behind the managed wrapper. A wrapper that yields no native buffer
    // raises, since the context takes a reference and needs a real object.
    RenderingCommandBuffer* native = static_cast<RenderingCommandBuffer*>(GetWrapperNativePtr(buffer));
    if (native == nullptr)
        return kCallRaiseNull;
    context->ExecuteCommandBuffer(*native);
    return kCallDone;
}

void SRC_ExecuteCommandBuffer(const ScriptRenderContextValue* handle, ScriptingObjectPtr buffer)
{
    Finish(DoExecuteCommandBuffer(handle, buffer));
}

// Shared body of the skybox and camera property calls, which differ only in the last step. The
// context is given the camera's instance ID, not a pointer to it.
CallOutcome DoCameraCommand(const ScriptRenderContextValue* handle, ScriptingObjectPtr camera, bool skybox)
{
    CallOutcome outcome;
    ScriptableRenderContext* context = ContextOf(handle, outcome);
    if (context == nullptr)
        return outcome;
    const int32_t id = CameraID(camera);
    if (id == kInstanceIDNone)
        return kCallRaiseNull;
    if (skybox)
        context->DrawSkybox(id);
    else
        context->SetupCameraProperties(id);
    return kCallDone;
}

void SRC_SetupCameraProperties(const ScriptRenderContextValue* handle, ScriptingObjectPtr camera)
{
    Finish(DoCameraCommand(handle, camera, false));
}

void SRC_DrawSkybox(const ScriptRenderContextValue* handle, ScriptingObjectPtr camera)
{
    Finish(DoCameraCommand(handle, camera, true));
}

// The native attachments of a managed array (null elements stay null); answers the array's length,
// which the context refuses past 8.
int32_t CollectAttachments(ScriptingArrayPtr array, RenderPassAttachment** out)
{
    // The loop stops at the size of the caller's buffer while the full length is still returned.
    // For 10 elements, 8 slots are filled and 10 is answered, so the context sees the excess
    // instead of a silently shortened list.
    const int32_t length = array != nullptr ? GetScriptingArrayLength(array) : 0;
    for (int32_t i = 0; i < length && i < kMaxRenderPassAttachments; ++i)
        out[i] = AttachmentOf(GetScriptingArrayObjectElement(array, i));
    return length;
}

CallOutcome DoBeginRenderPass(void* handle, int32_t width, int32_t height, int32_t samples, ScriptingArrayPtr colors, ScriptingObjectPtr depth)
{
    CallOutcome outcome;
    ScriptableRenderContext* context = ContextOf(handle, outcome);
    if (context == nullptr)
        return outcome;
    // Zeroed because CollectAttachments writes only as many slots as the array has elements; the
    // rest must read as null.
    RenderPassAttachment* native[kMaxRenderPassAttachments] = {};
    const int32_t count = CollectAttachments(colors, native);
    // Null when the script gave no depth or an object of another type; the pass is then begun
    // without a depth attachment.
    RenderPassAttachment* depthNative = AttachmentOf(depth);
    (void)context->BeginRenderPass(width, height, samples, native, count, depthNative);
    return kCallDone;
}

void SRC_BeginRenderPass(void* handle, int32_t width, int32_t height, int32_t samples, ScriptingArrayPtr colors, ScriptingObjectPtr depth)
{
    Finish(DoBeginRenderPass(handle, width, height, samples, colors, depth));
}

// Colors and inputs are collected into separate buffers, each with its own count and the same
// limit. The read-only flag arrives as a byte, and any value but 0 means true.
CallOutcome DoBeginSubPass(void* handle, ScriptingArrayPtr colors, ScriptingArrayPtr inputs, uint8_t readOnlyDepth)
{
    CallOutcome outcome;
    ScriptableRenderContext* context = ContextOf(handle, outcome);
    if (context == nullptr)
        return outcome;
    RenderPassAttachment* colorNative[kMaxRenderPassAttachments] = {};
    RenderPassAttachment* inputNative[kMaxRenderPassAttachments] = {};
    const int32_t colorCount = CollectAttachments(colors, colorNative);
    const int32_t inputCount = CollectAttachments(inputs, inputNative);
    (void)context->BeginSubPass(colorNative, colorCount, inputNative, inputCount, readOnlyDepth != 0);
    return kCallDone;
}

void SRC_BeginSubPass(void* handle, ScriptingArrayPtr colors, ScriptingArrayPtr inputs, uint8_t readOnlyDepth)
{
    Finish(DoBeginSubPass(handle, colors, inputs, readOnlyDepth));
}

void SRC_EndRenderPass(void* handle)
{
    CallOutcome outcome;
    // ContextOf fills the outcome even when it answers null, so Finish can be given it on both
    // paths.
    if (ScriptableRenderContext* context = ContextOf(handle, outcome))
        context->EndRenderPass();
    Finish(outcome);
}

void SRC_Submit(const ScriptRenderContextValue* handle)
{
    CallOutcome outcome;
    // As in SRC_EndRenderPass, a stale handle skips the work and Finish then returns without a
    // raise.
    if (ScriptableRenderContext* context = ContextOf(handle, outcome))
        context->Submit();
    Finish(outcome);
}

// ---- Script cull -----------------------------------------------------------------------------------
// The script's cull results: three arrays and the cull's handle.
struct ScriptCullResultsValue
{
    ScriptingArrayPtr visibleLights;
    ScriptingArrayPtr visibleOffscreenVertexLights;
    ScriptingArrayPtr visibleReflectionProbes;
    uint64_t cullResults;
};

// The elements are copied as raw bytes, so T must be plain data with the same layout and size as
// the managed element class. An empty list gives an array of length 0, not null; the copy is
// skipped then because there is no first element to address.
template<class T>
ScriptingArrayPtr ToScriptArray(const dynamic_array<T>& values, CoreScriptingClassIndex elementClass)
{
    ScriptingArrayPtr array = CreateScriptingArray(GetCoreScriptingClasses().Class(elementClass), int32_t(sizeof(T)), int32_t(values.size()));
    if (!values.empty())
        std::memcpy(GetScriptingArrayElementPtr(array, 0, int32_t(sizeof(T))), values.data(), values.size() * sizeof(T));
    return array;
}

// Runs the cull and hands its lists to the script as new arrays, with the handle that later calls
// use to find the same cull. When the context or an argument is refused, the script's struct is
// left untouched.
CallOutcome DoCull(const ScriptableCullingParameters* parameters, const ScriptRenderContextValue* handle, ScriptCullResultsValue* out)
{
    CallOutcome outcome;
    ScriptableRenderContext* context = ContextOf(handle, outcome);
    if (context == nullptr)
        return outcome;
    if (parameters == nullptr || out == nullptr)
        return kCallRaiseNull;
    // The native lists live only inside this function. They are gone before CR_Cull calls Finish,
    // so a raise cannot skip their destruction.
    ScriptCullResults result;
    ScriptCull(*parameters, context->GetCullResults(), context->GetCullCallback(), context->GetCullCallbackData(), result);
    out->visibleLights = ToScriptArray(result.visibleLights, kCoreVisibleLight);
    out->visibleOffscreenVertexLights = ToScriptArray(result.visibleOffscreenVertexLights, kCoreVisibleLight);
    out->visibleReflectionProbes = ToScriptArray(result.visibleReflectionProbes, kCoreVisibleReflectionProbe);
    out->cullResults = result.handle;
    return kCallDone;
}

void CR_Cull(const ScriptableCullingParameters* parameters, const ScriptRenderContextValue* handle, ScriptCullResultsValue* out)
{
    Finish(DoCull(parameters, handle, out));
}

// The pointer-typed argument carries the handle's number. It is converted back here in one place
// and not used as an address.
CullResultsHandle CullHandleOf(void* cullResults)
{
    return CullResultsHandle(reinterpret_cast<uintptr_t>(cullResults));
}

uint8_t CR_GetShadowCasterBounds(void* cullResults, int32_t lightIndex, AABB* outBounds)
{
    AABB bounds;
    bool found = false;
    const CullResultsHandleStatus status = ScriptGetShadowCasterBounds(CullHandleOf(cullResults), lightIndex, bounds, found);
    // Written whether or not bounds were found, and before any raise, so a script has to go by the
    // returned 1 or 0 and not by the box.
    if (outBounds != nullptr)
        *outBounds = bounds;
    if (status == kCullResultsHandleNull)
        RaiseNullException();
    return found ? 1 : 0;
}

// The cull behind a script's handle, or null after raising or logging why there is none.
CallOutcome ResolveScriptCull(void* cullResults, CullResults*& cull)
{
    // A raise is only answered here and left to the caller's Finish. A stale handle gives
    // kCallDone with a null cull, so callers must test the cull as well as the outcome before
    // using it.
    CullResultsHandleStatus status;
    cull = ResolveCullResultsHandle(CullHandleOf(cullResults), status);
    if (status == kCullResultsHandleNull)
        return kCallRaiseNull;
    if (cull == nullptr)
        LogMessageOnce("The culling results are no longer valid: they are released when the render call that made them ends.", kLogError, 0);
    return kCallDone;
}

int32_t CR_GetLightIndicesCount(void* cullResults)
{
    CullResults* cull = nullptr;
    const CallOutcome outcome = ResolveScriptCull(cullResults, cull);
    // Counted before Finish, with 0 standing in when there is no cull. A stale handle thus answers
    // 0 to the script, while a null one raises and the value is not returned.
    const int32_t count = cull != nullptr ? GetLightIndicesCount(*cull) : 0;
    Finish(outcome);
    return count;
}

void CR_FillLightIndices(void* cullResults, ScriptingObjectPtr computeBuffer)
{
    CullResults* cull = nullptr;
    const CallOutcome outcome = ResolveScriptCull(cullResults, cull);
    if (cull != nullptr)
    {
        ComputeBuffer* buffer = GetManagedComputeBuffer(computeBuffer);
        if (buffer != nullptr)
        {
            // The wrapper lives in this inner block, so it is destroyed before Finish may raise. A
            // missing buffer is not refused here: null is passed on to FillLightIndices.
            ComputeLightIndexBuffer destination(*buffer);
            FillLightIndices(*cull, &destination);
        }
        else
            FillLightIndices(*cull, nullptr);
    }
    Finish(outcome);
}

ScriptingArrayPtr CR_GetLightIndexMap(void* cullResults)
{
    dynamic_array<int32_t> map(kMemTempAlloc);
    if (ScriptGetLightIndexMap(CullHandleOf(cullResults), map) == kCullResultsHandleNull)
        RaiseNullException();
    ScriptingArrayPtr array = CreateScriptingArray(GetCommonScriptingClasses().Class(kCommonInt32), sizeof(int32_t), int32_t(map.size()));
    // An empty map becomes an array of length 0, and the copy is skipped because no first element
    // exists.
    if (!map.empty())
        memcpy(GetScriptingArrayElementPtr(array, 0, sizeof(int32_t)), map.data(), map.size() * sizeof(int32_t));
    return array;
}

void CR_SetLightIndexMap(void* cullResults, ScriptingArrayPtr mapping)
{
    CullResults* cull = nullptr;
    // The outcome is not const here, because a null array can still turn a call with a usable
    // handle into a raise. The work below runs only if both the outcome and the cull allow it.
    CallOutcome outcome = ResolveScriptCull(cullResults, cull);
    if (outcome == kCallDone && mapping == nullptr)
        outcome = kCallRaiseNull;
    if (outcome == kCallDone && cull != nullptr)
    {
        const int32_t length = GetScriptingArrayLength(mapping);
        // An empty array is passed as a null pointer with length 0. Otherwise the values are read
        // straight from managed memory, without a native copy.
        const int32_t* values = length > 0 ? static_cast<const int32_t*>(GetScriptingArrayElementPtr(mapping, 0, sizeof(int32_t))) : nullptr;
        SetLightIndexMap(*cull, values, size_t(length));
    }
    Finish(outcome);
}

CallOutcome DoComputeDirectional(void* cullResults, int32_t lightIndex, int32_t splitIndex, int32_t splitCount, const Vector3f* ratios,
                                 int32_t resolution, float nearOffset, Matrix4x4f* view, Matrix4x4f* projection, ShadowSplitData* split, bool& result)
{
    // The pointers are tested before the cull, so a null one raises without logging anything about
    // a stale handle. All are dereferenced in the call below, so none may be null.
    if (ratios == nullptr || view == nullptr || projection == nullptr || split == nullptr)
        return kCallRaiseNull;
    CullResults* cull = nullptr;
    const CallOutcome outcome = ResolveScriptCull(cullResults, cull);
    if (cull == nullptr)
        return outcome;
    result = ComputeDirectionalShadowMatricesAndCullingPrimitives(*cull, lightIndex, splitIndex, splitCount, *ratios, resolution, nearOffset, *view,
                                                                   *projection, *split);
    return kCallDone;
}

uint8_t CR_ComputeDirectional(void* cullResults, int32_t lightIndex, int32_t splitIndex, int32_t splitCount, const Vector3f* ratios,
                              int32_t resolution, float nearOffset, Matrix4x4f* view, Matrix4x4f* projection, ShadowSplitData* split)
{
    // Preset to false because DoComputeDirectional writes it only when the computation runs. A
    // stale cull therefore answers 0, and the script's matrices are not written.
    bool result = false;
    Finish(DoComputeDirectional(cullResults, lightIndex, splitIndex, splitCount, ratios, resolution, nearOffset, view, projection, split, result));
    return result ? 1 : 0;
}

uint8_t CR_ComputeSpot(void* cullResults, int32_t lightIndex, Matrix4x4f* view, Matrix4x4f* projection, ShadowSplitData* split)
{
    CullResults* cull = nullptr;
    CallOutcome outcome = ResolveScriptCull(cullResults, cull);
    // Overrides whatever the cull's outcome was. Unlike in DoComputeDirectional, the cull has been
    // resolved already, so a stale handle together with a null output both logs and raises.
    if (view == nullptr || projection == nullptr || split == nullptr)
        outcome = kCallRaiseNull;
    bool result = false;
    if (outcome == kCallDone && cull != nullptr)
        result = ComputeSpotShadowMatricesAndCullingPrimitives(*cull, lightIndex, *view, *projection, *split);
    Finish(outcome);
    return result ? 1 : 0;
}

uint8_t CR_ComputePoint(void* cullResults, int32_t lightIndex, int32_t cubeFace, float fieldOfViewBias, Matrix4x4f* view, Matrix4x4f* projection,
                        ShadowSplitData* split)
{
    CullResults* cull = nullptr;
    CallOutcome outcome = ResolveScriptCull(cullResults, cull);
    if (view == nullptr || projection == nullptr || split == nullptr)
        outcome = kCallRaiseNull;
    bool result = false;
    // Reached only with a live cull and three non-null outputs. The result has to be stored before
    // Finish, and is returned after it as 1 or 0.
    if (outcome == kCallDone && cull != nullptr)
        result = ComputePointShadowMatricesAndCullingPrimitives(*cull, lightIndex, cubeFace, fieldOfViewBias, *view, *projection, *split);
    Finish(outcome);
    return result ? 1 : 0;
}

void Camera_SetupCurrent(ScriptingObjectPtr camera)
{
    Camera* native = CameraOf(camera);
    // The raise does not return, so the dereference below is reached only with a real camera.
    if (native == nullptr)
        RaiseNullException();
    SetupCurrentCamera(*native);
}

// ---- Draw settings ---------------------------------------------------------------------------------
// The script's sort settings are the first 212 bytes of the draw settings, packed.
const size_t kScriptSortSettingsSize = offsetof(DrawRenderersRecord, shaderPassName);

void DRS_InitializeSortSettings(ScriptingObjectPtr camera, void* out)
{
    Camera* native = CameraOf(camera);
    if (native == nullptr || out == nullptr)
        RaiseNullException();
    DrawRenderersRecord settings;
    // The whole record is cleared first, so that padding and fields the initializer leaves alone
    // reach the script as zeros and not as stack contents.
    std::memset(static_cast<void*>(&settings), 0, sizeof(settings));
    InitializeSortSettings(*native, settings);
    // InitializeSortSettings works on a full draw record, but the script's struct is only its
    // leading part. Copying more than this would write past the end of it.
    std::memcpy(out, static_cast<const void*>(&settings), kScriptSortSettingsSize);
}

// The name goes through the shader tag table, so a pass name and a shader tag with the same text
// share one ID.
int32_t SPN_Init(ScriptingStringPtr name)
{
    return ShaderTagNameToID(ScriptingStringToUtf8(name));
}

// Pairs each managed method with its native function. The casts erase the signatures, so the
// compiler cannot notice a mismatch: a changed parameter list or a renamed method must be changed
// on the script side too. The null pair closes the table and has to stay last.
const InternalCallEntry kRenderContextCalls[] = {
    {"TovanEngine.Experimental.Rendering.ScriptableRenderContext::DrawRenderers_Internal", reinterpret_cast<const void*>(SRC_DrawRenderers)},
    {"TovanEngine.Experimental.Rendering.ScriptableRenderContext::INTERNAL_CALL_DrawRenderersWithState_Internal",
     reinterpret_cast<const void*>(SRC_DrawRenderersWithState)},
    {"TovanEngine.Experimental.Rendering.ScriptableRenderContext::DrawRenderersWithStateMap_Internal",
     reinterpret_cast<const void*>(SRC_DrawRenderersWithStateMap)},
    {"TovanEngine.Experimental.Rendering.ScriptableRenderContext::DrawShadows_Internal", reinterpret_cast<const void*>(SRC_DrawShadows)},
    {"TovanEngine.Experimental.Rendering.ScriptableRenderContext::ExecuteCommandBuffer_Internal", reinterpret_cast<const void*>(SRC_ExecuteCommandBuffer)},
    {"TovanEngine.Experimental.Rendering.ScriptableRenderContext::SetupCameraProperties_Internal", reinterpret_cast<const void*>(SRC_SetupCameraProperties)},
    {"TovanEngine.Experimental.Rendering.ScriptableRenderContext::DrawSkybox_Internal", reinterpret_cast<const void*>(SRC_DrawSkybox)},
    {"TovanEngine.Experimental.Rendering.ScriptableRenderContext::BeginRenderPassInternal", reinterpret_cast<const void*>(SRC_BeginRenderPass)},
    {"TovanEngine.Experimental.Rendering.ScriptableRenderContext::BeginSubPassInternal", reinterpret_cast<const void*>(SRC_BeginSubPass)},
    {"TovanEngine.Experimental.Rendering.ScriptableRenderContext::EndRenderPassInternal", reinterpret_cast<const void*>(SRC_EndRenderPass)},
    {"TovanEngine.Experimental.Rendering.ScriptableRenderContext::Submit_Internal", reinterpret_cast<const void*>(SRC_Submit)},
    {"TovanEngine.Experimental.Rendering.CullResults::INTERNAL_CALL_Internal_Cull", reinterpret_cast<const void*>(CR_Cull)},
    {"TovanEngine.Experimental.Rendering.CullResults::GetShadowCasterBounds", reinterpret_cast<const void*>(CR_GetShadowCasterBounds)},
    {"TovanEngine.Experimental.Rendering.CullResults::INTERNAL_CALL_ComputeDirectionalShadowMatricesAndCullingPrimitives",
     reinterpret_cast<const void*>(CR_ComputeDirectional)},
    {"TovanEngine.Experimental.Rendering.CullResults::ComputeSpotShadowMatricesAndCullingPrimitives", reinterpret_cast<const void*>(CR_ComputeSpot)},
    {"TovanEngine.Experimental.Rendering.CullResults::ComputePointShadowMatricesAndCullingPrimitives", reinterpret_cast<const void*>(CR_ComputePoint)},
    {"TovanEngine.Experimental.Rendering.CullResults::GetLightIndicesCount", reinterpret_cast<const void*>(CR_GetLightIndicesCount)},
    {"TovanEngine.Experimental.Rendering.CullResults::FillLightIndices", reinterpret_cast<const void*>(CR_FillLightIndices)},
    {"TovanEngine.Experimental.Rendering.CullResults::GetLightIndexMap", reinterpret_cast<const void*>(CR_GetLightIndexMap)},
    {"TovanEngine.Experimental.Rendering.CullResults::SetLightIndexMap", reinterpret_cast<const void*>(CR_SetLightIndexMap)},
    {"TovanEngine.Camera::SetupCurrent", reinterpret_cast<const void*>(Camera_SetupCurrent)},
    {"TovanEngine.Experimental.Rendering.DrawRendererSettings::InitializeSortSettings", reinterpret_cast<const void*>(DRS_InitializeSortSettings)},
    {"TovanEngine.Experimental.Rendering.ShaderPassName::Init", reinterpret_cast<const void*>(SPN_Init)},
    {nullptr, nullptr},
};
}

// The attachment bindings are registered along with the context's, as the render pass calls take
// attachment objects from scripts.
void RegisterScriptableRenderLoopBindings()
{
    RegisterInternalCallBlock(kRenderContextCalls);
    RegisterRenderPassAttachmentBindings();
}
