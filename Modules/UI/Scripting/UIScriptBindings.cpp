// The script calls of canvases, canvas groups, canvas renderers and the RectTransform utilities.
// Each finds the engine object behind the managed one (a null or destroyed object raises the
// script's NullReferenceException before anything else happens); object arguments pass on as their
// engine objects, null when unbound. Value types cross by pointer.
#include "Modules/UI/Scripting/UIScriptBindings.h"

#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasDrawing.h"
#include "Modules/UI/CanvasGroup.h"
#include "Modules/UI/CanvasManager.h"
#include "Modules/UI/CanvasPixelSnapping.h"
#include "Modules/UI/CanvasPlacement.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/Bindings/ObjectModelBindingSupport.h"
#include "Runtime/Mono/Bindings/ScriptingStringArgument.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/ShaderRuntime/Material.h"

namespace
{
// The managed classes guarantee the engine classes behind them.
Canvas& CanvasOf(ScriptingObjectPtr self) { return BoundSelf<Canvas>(self); }
CanvasGroup& Group(ScriptingObjectPtr self) { return BoundSelf<CanvasGroup>(self); }
CanvasRenderer& RendererOf(ScriptingObjectPtr self) { return BoundSelf<CanvasRenderer>(self); }

// An object argument as its engine object: null when unbound or of another class.
template<class T>
T* Argument(ScriptingObjectPtr managed)
{
    Object* object = static_cast<Object*>(ResolveObjectArgument(managed));
    // The downcast itself checks nothing, so the class test has to come first. A Mesh handed in
    // where Argument<Material> is asked for comes out as null, the same as no object at all,
    // instead of being read as a Material.
    return object != nullptr && object->Is<T>() ? static_cast<T*>(object) : nullptr;
}

// Callers pass a Canvas* or a Material*, which converts to Object* only where the class is fully
// defined. The includes of those headers are needed for that conversion too.
ScriptingObjectPtr Wrap(Object* object) { return GetScriptingWrapper(object); }

// ---- Canvas ----
int32_t Canvas_get_renderMode(ScriptingObjectPtr self) { return CanvasOf(self).GetRenderMode(); }
// The mode crosses as a plain int32_t and is not range-checked at this layer; whatever number the
// script holds reaches SetRenderMode.
void Canvas_set_renderMode(ScriptingObjectPtr self, int32_t mode) { CanvasOf(self).SetRenderMode(mode); }
bool Canvas_get_isRootCanvas(ScriptingObjectPtr self) { return CanvasOf(self).IsRootCanvas(); }
// The canvas gives its camera as an instance ID here, not as a pointer, so this getter turns an ID
// into a managed object instead of going through Wrap. Native code that needs the camera itself
// uses GetWorldCameraPtr, as the pixel rect below does.
ScriptingObjectPtr Canvas_get_worldCamera(ScriptingObjectPtr self) { return InstanceIDToScriptingObject(CanvasOf(self).GetWorldCamera()); }
void Canvas_set_worldCamera(ScriptingObjectPtr self, ScriptingObjectPtr camera)
{
    // The camera goes in by instance ID, to match the getter. Unlike the setters that use
    // Argument<T>, this path makes no class test of its own.
    CanvasOf(self).SetWorldCamera(GetInstanceIDFromScriptingObject(camera));
}
// A screen-space camera canvas covers its camera's pixel viewport; the others their display.
void Canvas_INTERNAL_get_pixelRect(ScriptingObjectPtr self, Rectf* out)
{
    // Resolved before anything is written, so a call that raises leaves the caller's rect
    // untouched.
    Canvas& canvas = CanvasOf(self);
    // The camera is asked for only in camera mode. A camera-mode canvas whose pointer comes back
    // null is not an error: it falls through to the display size like the other modes.
    Camera* camera = canvas.GetRenderMode() == kRenderModeCamera ? canvas.GetWorldCameraPtr() : nullptr;
    if (camera != nullptr)
    {
        *out = camera->GetScreenViewportRect();
        return;
    }
    // The fallback rect starts at the origin: a display of 1920 by 1080 gives (0, 0, 1920, 1080).
    // A camera's viewport rect is passed on as it is and may start elsewhere.
    const Vector2f size = GetDisplaySize(canvas.GetTargetDisplay());
    *out = Rectf(0.0f, 0.0f, size.x, size.y);
}
float Canvas_get_scaleFactor(ScriptingObjectPtr self) { return CanvasOf(self).GetScaleFactor(); }
void Canvas_set_scaleFactor(ScriptingObjectPtr self, float value) { CanvasOf(self).SetScaleFactor(value); }
float Canvas_get_referencePixelsPerUnit(ScriptingObjectPtr self) { return CanvasOf(self).GetReferencePixelsPerUnit(); }
void Canvas_set_referencePixelsPerUnit(ScriptingObjectPtr self, float value) { CanvasOf(self).SetReferencePixelsPerUnit(value); }
bool Canvas_get_overridePixelPerfect(ScriptingObjectPtr self) { return CanvasOf(self).GetOverridePixelPerfect(); }
void Canvas_set_overridePixelPerfect(ScriptingObjectPtr self, bool value) { CanvasOf(self).SetOverridePixelPerfect(value); }
bool Canvas_get_pixelPerfect(ScriptingObjectPtr self) { return CanvasOf(self).GetPixelPerfect(); }
void Canvas_set_pixelPerfect(ScriptingObjectPtr self, bool value) { CanvasOf(self).SetPixelPerfect(value); }
float Canvas_get_planeDistance(ScriptingObjectPtr self) { return CanvasOf(self).GetPlaneDistance(); }
void Canvas_set_planeDistance(ScriptingObjectPtr self, float value) { CanvasOf(self).SetPlaneDistance(value); }
int32_t Canvas_get_renderOrder(ScriptingObjectPtr self)
{
    // The canvas is resolved before the manager is looked up, so a destroyed canvas raises even
    // when there is no manager. With a live canvas and no manager the answer is 0.
    Canvas& canvas = CanvasOf(self);
    CanvasManager* manager = GetCanvasManager();
    return manager != nullptr ? manager->GetCanvasIndex(&canvas) : 0;
}
bool Canvas_get_overrideSorting(ScriptingObjectPtr self) { return CanvasOf(self).GetOverrideSorting(); }
void Canvas_set_overrideSorting(ScriptingObjectPtr self, bool value) { CanvasOf(self).SetOverrideSorting(value); }
// Orders are stored in 16 bits.
int32_t Canvas_get_sortingOrder(ScriptingObjectPtr self) { return int16_t(uint16_t(uint32_t(CanvasOf(self).GetSortingOrder()))); }
// The value goes in at its full 32 bits; it is the getter above that keeps the low 16 and reads
// them as signed. When the canvas reports 40000 the script sees 40000 - 65536 = -25536, while
// every value from -32768 to 32767 reads back unchanged.
void Canvas_set_sortingOrder(ScriptingObjectPtr self, int32_t value) { CanvasOf(self).SetSortingOrder(value); }
int32_t Canvas_get_targetDisplay(ScriptingObjectPtr self) { return CanvasOf(self).GetTargetDisplay(); }
void Canvas_set_targetDisplay(ScriptingObjectPtr self, int32_t value) { CanvasOf(self).SetTargetDisplay(value); }
// This integer property and the float one below are two views of the same stored size. The cast
// cuts toward zero, so a size of 0.5 set through the float property reads as 0 here and 2.75 reads
// as 2.
int32_t Canvas_get_sortingGridNormalizedSize(ScriptingObjectPtr self) { return int32_t(CanvasOf(self).GetSortingGridNormalizedSize()); }
// The setter's return value is dropped on purpose in both variants: the managed properties return
// nothing, so a script learns the resulting size only by reading it back.
void Canvas_set_sortingGridNormalizedSize(ScriptingObjectPtr self, int32_t value) { (void)CanvasOf(self).SetSortingGridNormalizedSize(float(value)); }
float Canvas_get_normalizedSortingGridSize(ScriptingObjectPtr self) { return CanvasOf(self).GetSortingGridNormalizedSize(); }
void Canvas_set_normalizedSortingGridSize(ScriptingObjectPtr self, float value) { (void)CanvasOf(self).SetSortingGridNormalizedSize(value); }
int32_t Canvas_get_sortingLayerID(ScriptingObjectPtr self) { return CanvasOf(self).GetSortingLayerID(); }
void Canvas_set_sortingLayerID(ScriptingObjectPtr self, int32_t value) { CanvasOf(self).SetSortingLayerID(value); }
int32_t Canvas_get_cachedSortingLayerValue(ScriptingObjectPtr self) { return CanvasOf(self).GetCachedSortingLayerValue(); }
int32_t Canvas_get_additionalShaderChannels(ScriptingObjectPtr self) { return CanvasOf(self).GetAdditionalShaderChannels(); }
void Canvas_set_additionalShaderChannels(ScriptingObjectPtr self, int32_t value) { CanvasOf(self).SetAdditionalShaderChannels(value); }
ScriptingStringPtr Canvas_get_sortingLayerName(ScriptingObjectPtr self)
{
    return CreateScriptingStringFromEngineString(CanvasOf(self).GetSortingLayerName());
}
void Canvas_set_sortingLayerName(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    // Self comes first because a raise unwinds past native frames: were the text holder already
    // built, its destructor might not run.
    Canvas& canvas = CanvasOf(self);
    // The converted text belongs to this local, so it has to stay alive until the core::string has
    // been made from its pointer. The name travels as a zero-terminated string, which means that a
    // zero character inside the managed string ends it early.
    ScriptingStringArgumentText text(name);
    canvas.SetSortingLayerName(core::string(text.c_str()));
}
ScriptingObjectPtr Canvas_get_rootCanvas(ScriptingObjectPtr self) { return Wrap(CanvasOf(self).GetRootCanvas()); }
ScriptingObjectPtr Canvas_GetDefaultCanvasMaterial() { return Wrap(GetDefaultCanvasMaterial()); }
ScriptingObjectPtr Canvas_GetETC1SupportedCanvasMaterial() { return Wrap(GetETC1SupportedCanvasMaterial()); }
// Text has no material of its own here: this call and GetDefaultCanvasMaterial wrap the result of
// the same engine function. Like the two calls above it is static, with no self to check.
ScriptingObjectPtr Canvas_GetDefaultCanvasTextMaterial() { return Wrap(GetDefaultCanvasMaterial()); }

// The UI profiler is not part of the player.
void UISystemProfilerApi_BeginSample(int32_t) {}
// The arguments are dropped unread, so a null object or name raises nothing. The empty functions
// still have entries in kCanvasCalls, because a managed internal call without a registered
// function fails when a script makes it.
void UISystemProfilerApi_EndSample(int32_t) {}
void UISystemProfilerApi_AddMarker(ScriptingStringPtr, ScriptingObjectPtr) {}

// ---- CanvasGroup ----
float CanvasGroup_get_alpha(ScriptingObjectPtr self) { return Group(self).GetAlpha(); }
// The alpha is handed over as given, without clamping at this layer.
void CanvasGroup_set_alpha(ScriptingObjectPtr self, float value) { Group(self).SetAlpha(value); }
bool CanvasGroup_get_interactable(ScriptingObjectPtr self) { return Group(self).GetInteractable(); }
void CanvasGroup_set_interactable(ScriptingObjectPtr self, bool value) { Group(self).SetInteractable(value); }
bool CanvasGroup_get_blocksRaycasts(ScriptingObjectPtr self) { return Group(self).GetBlocksRaycasts(); }
void CanvasGroup_set_blocksRaycasts(ScriptingObjectPtr self, bool value) { Group(self).SetBlocksRaycasts(value); }
bool CanvasGroup_get_ignoreParentGroups(ScriptingObjectPtr self) { return Group(self).GetIgnoreParentGroups(); }
void CanvasGroup_set_ignoreParentGroups(ScriptingObjectPtr self, bool value) { Group(self).SetIgnoreParentGroups(value); }

// ---- CanvasRenderer ----
void CanvasRenderer_INTERNAL_CALL_SetColor(ScriptingObjectPtr self, const ColorRGBAf* color) { RendererOf(self).SetColor(*color); }
void CanvasRenderer_INTERNAL_CALL_GetColor(ScriptingObjectPtr self, ColorRGBAf* out) { *out = RendererOf(self).GetColor(); }
float CanvasRenderer_GetAlpha(ScriptingObjectPtr self) { return RendererOf(self).GetColor().a; }
void CanvasRenderer_SetAlpha(ScriptingObjectPtr self, float alpha)
{
    // The renderer has no separate alpha setter in use here: alpha is the fourth component of its
    // colour, so the call reads the whole colour, replaces one component and writes it back. A
    // colour of (1, 0.5, 0, 1) set to alpha 0.25 becomes (1, 0.5, 0, 0.25).
    CanvasRenderer& renderer = RendererOf(self);
    ColorRGBAf color = renderer.GetColor();
    color.a = alpha;
    // Going through SetColor keeps alpha changes on the same path as colour changes, so whatever
    // SetColor does on a change happens for both.
    renderer.SetColor(color);
}
// Masks are drawn by stencil materials, not by the renderer: these two never look at self.
bool CanvasRenderer_get_isMask(ScriptingObjectPtr) { return false; }
// The value is discarded, so isMask still reads false after a script has set it to true.
void CanvasRenderer_set_isMask(ScriptingObjectPtr, bool) {}
void CanvasRenderer_INTERNAL_CALL_EnableRectClipping(ScriptingObjectPtr self, const Rectf* rect) { RendererOf(self).EnableRectClipping(*rect); }
void CanvasRenderer_DisableRectClipping(ScriptingObjectPtr self) { RendererOf(self).DisableRectClipping(); }
bool CanvasRenderer_get_hasRectClipping(ScriptingObjectPtr self) { return RendererOf(self).HasRectClipping(); }
bool CanvasRenderer_get_hasPopInstruction(ScriptingObjectPtr self) { return RendererOf(self).GetHasPopInstruction(); }
void CanvasRenderer_set_hasPopInstruction(ScriptingObjectPtr self, bool value) { RendererOf(self).SetHasPopInstruction(value); }
int32_t CanvasRenderer_get_materialCount(ScriptingObjectPtr self) { return RendererOf(self).GetMaterialCount(); }
// Neither the count nor the indices of the material calls below are checked here; negative or too
// large values go straight to the renderer. The pop material calls work the same way with their
// own count.
void CanvasRenderer_set_materialCount(ScriptingObjectPtr self, int32_t count) { RendererOf(self).SetMaterialCount(count); }
void CanvasRenderer_SetMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material, int32_t index)
{
    RendererOf(self).SetMaterial(Argument<Material>(material), index);
}
ScriptingObjectPtr CanvasRenderer_GetMaterial(ScriptingObjectPtr self, int32_t index) { return Wrap(RendererOf(self).GetMaterial(index)); }
int32_t CanvasRenderer_get_popMaterialCount(ScriptingObjectPtr self) { return RendererOf(self).GetPopMaterialCount(); }
void CanvasRenderer_set_popMaterialCount(ScriptingObjectPtr self, int32_t count) { RendererOf(self).SetPopMaterialCount(count); }
void CanvasRenderer_SetPopMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material, int32_t index)
{
    RendererOf(self).SetPopMaterial(Argument<Material>(material), index);
}
ScriptingObjectPtr CanvasRenderer_GetPopMaterial(ScriptingObjectPtr self, int32_t index) { return Wrap(RendererOf(self).GetPopMaterial(index)); }
void CanvasRenderer_SetTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture) { RendererOf(self).SetTexture(Argument<Texture>(texture)); }
void CanvasRenderer_SetAlphaTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture) { RendererOf(self).SetAlphaTexture(Argument<Texture>(texture)); }
void CanvasRenderer_SetMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh) { RendererOf(self).SetMesh(Argument<Mesh>(mesh)); }
void CanvasRenderer_Clear(ScriptingObjectPtr self) { RendererOf(self).Clear(); }
int32_t CanvasRenderer_get_relativeDepth(ScriptingObjectPtr self) { return RendererOf(self).GetRelativeDepth(); }
int32_t CanvasRenderer_get_absoluteDepth(ScriptingObjectPtr self) { return RendererOf(self).GetAbsoluteDepth(); }
bool CanvasRenderer_get_cull(ScriptingObjectPtr self) { return RendererOf(self).GetCull(); }
void CanvasRenderer_set_cull(ScriptingObjectPtr self, bool value) { RendererOf(self).SetCull(value); }
bool CanvasRenderer_get_hasMoved(ScriptingObjectPtr self) { return RendererOf(self).HasMoved(); }

// ---- RectTransformUtility ----
void RectTransformUtility_INTERNAL_CALL_PixelAdjustRect(ScriptingObjectPtr rectTransform, ScriptingObjectPtr canvas, Rectf* out)
{
    *out = PixelAdjustRect(Argument<RectTransform>(rectTransform), Argument<Canvas>(canvas));
}
// The point version takes any Transform, while the rect version above asks for a RectTransform: a
// plain Transform passed there arrives as null, but is accepted here.
void RectTransformUtility_INTERNAL_CALL_PixelAdjustPoint(const Vector2f* point, ScriptingObjectPtr transform, ScriptingObjectPtr canvas, Vector2f* out)
{
    *out = PixelAdjustPoint(*point, Argument<Transform>(transform), Argument<Canvas>(canvas));
}
bool RectTransformUtility_INTERNAL_CALL_RectangleContainsScreenPoint(ScriptingObjectPtr rectTransform, const Vector2f* point, ScriptingObjectPtr camera)
{
    // The engine function takes the point first, whereas the script passes the rectangle first. A
    // null camera is passed on as null and raises nothing here.
    return RectangleContainsScreenPoint(*point, Argument<RectTransform>(rectTransform), Argument<Camera>(camera));
}

// One pair of words gives both halves of an entry: UI_CALL(CanvasGroup, get_alpha) becomes the
// name "TovanEngine.CanvasGroup::get_alpha" and the address of CanvasGroup_get_alpha. A misspelt
// function stops the build, but the cast erases the signature, so parameters that differ from the
// managed declaration go unnoticed until the call is made. Change both sides together.
#define UI_CALL(klass, name) {"TovanEngine." #klass "::" #name, reinterpret_cast<const void*>(klass##_##name)}
// The null pair closing each of these tables marks its end, so new entries belong above it.
const InternalCallEntry kCanvasGroupCalls[] = {
    UI_CALL(CanvasGroup, get_alpha),
    UI_CALL(CanvasGroup, set_alpha),
    UI_CALL(CanvasGroup, get_interactable),
    UI_CALL(CanvasGroup, set_interactable),
    UI_CALL(CanvasGroup, get_blocksRaycasts),
    UI_CALL(CanvasGroup, set_blocksRaycasts),
    UI_CALL(CanvasGroup, get_ignoreParentGroups),
    UI_CALL(CanvasGroup, set_ignoreParentGroups),
    {nullptr, nullptr},
};
// The three stream helpers in this table live in UIVertexStreams.cpp and are declared in the
// header with external linkage; the macro finds them by the same klass_name spelling as the local
// functions.
const InternalCallEntry kCanvasRendererCalls[] = {
    UI_CALL(CanvasRenderer, INTERNAL_CALL_SetColor),
    UI_CALL(CanvasRenderer, INTERNAL_CALL_GetColor),
    UI_CALL(CanvasRenderer, GetAlpha),
    UI_CALL(CanvasRenderer, SetAlpha),
    UI_CALL(CanvasRenderer, get_isMask),
    UI_CALL(CanvasRenderer, set_isMask),
    UI_CALL(CanvasRenderer, INTERNAL_CALL_EnableRectClipping),
    UI_CALL(CanvasRenderer, DisableRectClipping),
    UI_CALL(CanvasRenderer, get_hasRectClipping),
    UI_CALL(CanvasRenderer, get_hasPopInstruction),
    UI_CALL(CanvasRenderer, set_hasPopInstruction),
    UI_CALL(CanvasRenderer, get_materialCount),
    UI_CALL(CanvasRenderer, set_materialCount),
    UI_CALL(CanvasRenderer, SetMaterial),
    UI_CALL(CanvasRenderer, GetMaterial),
    UI_CALL(CanvasRenderer, get_popMaterialCount),
    UI_CALL(CanvasRenderer, set_popMaterialCount),
    UI_CALL(CanvasRenderer, SetPopMaterial),
    UI_CALL(CanvasRenderer, GetPopMaterial),
    UI_CALL(CanvasRenderer, SetTexture),
    UI_CALL(CanvasRenderer, SetAlphaTexture),
    UI_CALL(CanvasRenderer, SetMesh),
    UI_CALL(CanvasRenderer, Clear),
    UI_CALL(CanvasRenderer, SplitUIVertexStreamsInternal),
    UI_CALL(CanvasRenderer, SplitIndicesStreamsInternal),
    UI_CALL(CanvasRenderer, CreateUIVertexStreamInternal),
    UI_CALL(CanvasRenderer, get_relativeDepth),
    UI_CALL(CanvasRenderer, get_cull),
    UI_CALL(CanvasRenderer, set_cull),
    UI_CALL(CanvasRenderer, get_absoluteDepth),
    UI_CALL(CanvasRenderer, get_hasMoved),
    {nullptr, nullptr},
};
// This table also carries the profiler calls, which belong to another managed class. The class is
// spelt out in each entry, so a block can mix them: BeginSample is registered as
// "TovanEngine.UISystemProfilerApi::BeginSample".
const InternalCallEntry kCanvasCalls[] = {
    UI_CALL(Canvas, get_renderMode),
    UI_CALL(Canvas, set_renderMode),
    UI_CALL(Canvas, get_isRootCanvas),
    UI_CALL(Canvas, get_worldCamera),
    UI_CALL(Canvas, set_worldCamera),
    UI_CALL(Canvas, INTERNAL_get_pixelRect),
    UI_CALL(Canvas, get_scaleFactor),
    UI_CALL(Canvas, set_scaleFactor),
    UI_CALL(Canvas, get_referencePixelsPerUnit),
    UI_CALL(Canvas, set_referencePixelsPerUnit),
    UI_CALL(Canvas, get_overridePixelPerfect),
    UI_CALL(Canvas, set_overridePixelPerfect),
    UI_CALL(Canvas, get_pixelPerfect),
    UI_CALL(Canvas, set_pixelPerfect),
    UI_CALL(Canvas, get_planeDistance),
    UI_CALL(Canvas, set_planeDistance),
    UI_CALL(Canvas, get_renderOrder),
    UI_CALL(Canvas, get_overrideSorting),
    UI_CALL(Canvas, set_overrideSorting),
    UI_CALL(Canvas, get_sortingOrder),
    UI_CALL(Canvas, set_sortingOrder),
    UI_CALL(Canvas, get_targetDisplay),
    UI_CALL(Canvas, set_targetDisplay),
    UI_CALL(Canvas, get_sortingGridNormalizedSize),
    UI_CALL(Canvas, set_sortingGridNormalizedSize),
    UI_CALL(Canvas, get_normalizedSortingGridSize),
    UI_CALL(Canvas, set_normalizedSortingGridSize),
    UI_CALL(Canvas, get_sortingLayerID),
    UI_CALL(Canvas, set_sortingLayerID),
    UI_CALL(Canvas, get_cachedSortingLayerValue),
    UI_CALL(Canvas, get_additionalShaderChannels),
    UI_CALL(Canvas, set_additionalShaderChannels),
    UI_CALL(Canvas, get_sortingLayerName),
    UI_CALL(Canvas, set_sortingLayerName),
    UI_CALL(Canvas, get_rootCanvas),
    UI_CALL(Canvas, GetDefaultCanvasMaterial),
    UI_CALL(Canvas, GetETC1SupportedCanvasMaterial),
    UI_CALL(Canvas, GetDefaultCanvasTextMaterial),
    UI_CALL(UISystemProfilerApi, BeginSample),
    UI_CALL(UISystemProfilerApi, EndSample),
    UI_CALL(UISystemProfilerApi, AddMarker),
    {nullptr, nullptr},
};
// The INTERNAL_CALL_ prefix is part of the registered name and has to match the managed
// declaration. None of these three has a self, so null objects are not refused here but reach the
// engine functions as null pointers.
const InternalCallEntry kRectTransformUtilityCalls[] = {
    UI_CALL(RectTransformUtility, INTERNAL_CALL_RectangleContainsScreenPoint),
    UI_CALL(RectTransformUtility, INTERNAL_CALL_PixelAdjustPoint),
    UI_CALL(RectTransformUtility, INTERNAL_CALL_PixelAdjustRect),
    {nullptr, nullptr},
};
#undef UI_CALL

// The cache of the managed method, for the current domain only.
UIModuleScriptingClasses s_Classes;
// Kept apart from the pointer because null has two meanings: not looked up yet, or looked up and
// not found. With the flag set, a missing method is not searched for, and logged, again on each
// request.
bool s_ClassesBuilt = false;

void BuildUIModuleScriptingClasses()
{
    // The lookup goes by assembly, namespace, class and method name, so renaming the managed
    // method leaves a null entry rather than a build error.
    s_Classes.sendWillRenderCanvases = GetScriptingMethod("TovanEngine.UIModule.dll", "TovanEngine", "Canvas", "SendWillRenderCanvases");
    s_ClassesBuilt = true;
}

// A method pointer belongs to the domain it was found in. Without this reset, the next invocation
// could use a method of a domain that has been unloaded.
void ForgetUIModuleScriptingClasses()
{
    s_Classes.sendWillRenderCanvases = nullptr;
    s_ClassesBuilt = false;
}
} // namespace

// The address returned is that of a static and stays the same across domains, while the entry
// inside changes. Keep the struct pointer if need be, but read the method afresh each time and
// test it for null.
UIModuleScriptingClasses* GetUIModuleScriptingClasses()
{
    // A request made before any domain is loaded also sets the flag, with a null entry. That does
    // no lasting harm: the callback for a domain load runs the build whatever the flag says and
    // replaces the entry.
    if (!s_ClassesBuilt)
        BuildUIModuleScriptingClasses();
    return &s_Classes;
}

// Unlike GetUIModuleScriptingClasses, this never builds the cache; it only reads what the domain
// callback or an earlier request has left there.
void InvokeSendWillRenderCanvases(ScriptingExceptionPtr* exceptionOut)
{
    // Without a domain nothing can have subscribed: the frame goes on without the call.
    if (!s_ClassesBuilt || s_Classes.sendWillRenderCanvases == nullptr)
        return;
    ScriptingInvocation invocation(s_Classes.sendWillRenderCanvases);
    // Has to be set before Invoke. Without a slot the flag keeps its default, so that an exception
    // nobody collects is still reported.
    if (exceptionOut != nullptr)
        invocation.logExceptions = false;
    (void)invocation.Invoke(exceptionOut);
}

// The tables and callbacks have static storage, so pointers to them stay valid for the life of the
// program.
void RegisterUIBindings()
{
    RegisterInternalCallBlock(kCanvasGroupCalls);
    RegisterInternalCallBlock(kCanvasRendererCalls);
    RegisterInternalCallBlock(kCanvasCalls);
    RegisterInternalCallBlock(kRectTransformUtilityCalls);
    // This keeps InvokeSendWillRenderCanvases working: without the build callback the flag would
    // stay false until something asked for the classes, and the call would silently do nothing.
    // The forget callback is its counterpart and drops the pointer.
    RegisterScriptingDomainCallbacks(&BuildUIModuleScriptingClasses, &ForgetUIModuleScriptingClasses);
}
