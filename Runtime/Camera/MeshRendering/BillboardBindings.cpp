// Script entries of billboard assets and billboard renderers, one block. Argument checks that
// raise run before anything is allocated or changed, since raising unwinds past native frames.
// The block sits with the billboard draw routines because MakeMaterialProperties reads a camera.
#include "Runtime/Camera/CameraBindingBlocks.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Graphics/Billboards/BillboardAsset.h"
#include "Runtime/Graphics/Billboards/BillboardRenderer.h"
#include "Runtime/Graphics/Billboards/BillboardShaderInputs.h"
#include "Runtime/Mono/Bindings/BindingReceivers.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/Bindings/ScriptingListFilling.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// Turns a script object into its native object. A missing native object and one of another type
// raise the same null exception; the cast after the check relies on the raise not returning.
template<class T>
T& Receiver(ScriptingObjectPtr self)
{
    Object* object = GetEngineObjectFromScriptingObject(self);
    if (object == nullptr || !object->Is<T>())
        RaiseNullException();
    return static_cast<T&>(*object);
}

BillboardAsset& Asset(ScriptingObjectPtr self) { return Receiver<BillboardAsset>(self); }

ScriptingClassPtr Vector4Class() { return GetCoreScriptingClasses().Class(kCoreVector4); }
ScriptingClassPtr Vector2Class() { return GetCoreScriptingClasses().Class(kCoreVector2); }
ScriptingClassPtr UInt16Class() { return GetCommonScriptingClasses().Class(kCommonUInt16); }

// "new BillboardAsset()": the engine object is made for the managed object the script constructed.
void BA_Internal_Create(ScriptingObjectPtr self)
{
    BillboardAsset* asset = NewObject<BillboardAsset>(kMemBaseObject);
    // Defaults are in place before the asset is tied to its managed object and awakened.
    asset->Reset();
    if (self != nullptr)
        CreateScriptingWrapperLocked(self, asset);
    asset->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}

// The accessors below go through Asset(), so a receiver without a native asset raises before a
// value is read or written.
float BA_get_width(ScriptingObjectPtr self) { return Asset(self).GetWidth(); }
void BA_set_width(ScriptingObjectPtr self, float value) { Asset(self).SetWidth(value); }
float BA_get_height(ScriptingObjectPtr self) { return Asset(self).GetHeight(); }
void BA_set_height(ScriptingObjectPtr self, float value) { Asset(self).SetHeight(value); }
float BA_get_bottom(ScriptingObjectPtr self) { return Asset(self).GetBottom(); }
void BA_set_bottom(ScriptingObjectPtr self, float value) { Asset(self).SetBottom(value); }
int32_t BA_get_imageCount(ScriptingObjectPtr self) { return Asset(self).GetImageCount(); }
int32_t BA_get_vertexCount(ScriptingObjectPtr self) { return Asset(self).GetVertexCount(); }
int32_t BA_get_indexCount(ScriptingObjectPtr self) { return Asset(self).GetIndexCount(); }
ScriptingObjectPtr BA_get_material(ScriptingObjectPtr self) { return InstanceIDToScriptingObject(Asset(self).GetMaterial().GetInstanceID()); }
void BA_set_material(ScriptingObjectPtr self, ScriptingObjectPtr material)
{
    // The receiver is resolved in a statement of its own, ahead of the material, so a bad one
    // raises before anything else happens. The material is handed over by instance ID, not by
    // pointer.
    BillboardAsset& asset = Asset(self);
    asset.SetMaterial(MaterialReference::FromInstanceID(GetInstanceIDFromScriptingObject(material)));
}

// A new array holding `count` elements of `size` bytes, copied in one block.
ScriptingArrayPtr NewArray(ScriptingClassPtr elementClass, const void* elements, int32_t count, int32_t size)
{
    ScriptingArrayPtr array = CreateScriptingArray(elementClass, size, count);
    // An empty array has no element 0 to address, so the copy is skipped and the empty array
    // returned. A null from the creation is passed on to the script. The block copy needs managed
    // elements laid out exactly like the native ones, which is why the callers pass the native
    // sizeof.
    if (array != nullptr && count > 0)
        memcpy(GetScriptingArrayElementPtr(array, 0, size), elements, size_t(count) * size_t(size));
    return array;
}

// This getter and the two like it below return a new array on each call, so a script that edits
// the result must pass it back through the matching setter to change the asset.
ScriptingArrayPtr BA_GetImageTexCoords(ScriptingObjectPtr self)
{
    const BillboardAsset& asset = Asset(self);
    return NewArray(Vector4Class(), asset.GetImageTexCoords(), asset.GetImageCount(), int32_t(sizeof(Vector4f)));
}
ScriptingArrayPtr BA_GetVertices(ScriptingObjectPtr self)
{
    const BillboardAsset& asset = Asset(self);
    return NewArray(Vector2Class(), asset.GetVertices(), asset.GetVertexCount(), int32_t(sizeof(Vector2f)));
}
ScriptingArrayPtr BA_GetIndices(ScriptingObjectPtr self)
{
    const BillboardAsset& asset = Asset(self);
    return NewArray(UInt16Class(), asset.GetIndices(), asset.GetIndexCount(), int32_t(sizeof(uint16_t)));
}

// A null list is refused like a null array.
void RequireList(ScriptingObjectPtr list, const char* parameter)
{
    if (list == nullptr)
        RaiseArgumentNullException(parameter);
}

// The list variants hand the caller's own list to be filled, instead of creating an array per
// call. The receiver is resolved before the list is checked, so with both bad the receiver's
// exception is the one raised.
void BA_GetImageTexCoordsInternal(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    const BillboardAsset& asset = Asset(self);
    RequireList(list, "imageTexCoords");
    (void)FillScriptingList(list, Vector4Class(), int32_t(sizeof(Vector4f)), asset.GetImageTexCoords(), asset.GetImageCount());
}
void BA_GetVerticesInternal(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    const BillboardAsset& asset = Asset(self);
    RequireList(list, "vertices");
    (void)FillScriptingList(list, Vector2Class(), int32_t(sizeof(Vector2f)), asset.GetVertices(), asset.GetVertexCount());
}
void BA_GetIndicesInternal(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    const BillboardAsset& asset = Asset(self);
    RequireList(list, "indices");
    (void)FillScriptingList(list, UInt16Class(), int32_t(sizeof(uint16_t)), asset.GetIndices(), asset.GetIndexCount());
}

// Points straight into the managed array without copying. A count of 0 gives null, since there is
// no first element to take the address of, and the asset's setter then receives null and 0.
template<class V>
const V* ArrayElements(ScriptingArrayPtr array, int32_t count)
{
    return count > 0 ? static_cast<const V*>(GetScriptingArrayElementPtr(array, 0, int32_t(sizeof(V)))) : nullptr;
}

void BA_SetImageTexCoords(ScriptingObjectPtr self, ScriptingArrayPtr array)
{
    // The array setters check their argument before the receiver, the reverse of the list setters
    // further down: with both bad, the script sees the argument exception.
    if (array == nullptr)
        RaiseArgumentNullException("imageTexCoords");
    const int32_t count = GetScriptingArrayLength(array);
    // The count is in elements, not floats: an array of 4 vectors passes 4.
    Asset(self).SetImageTexCoords(ArrayElements<Vector4f>(array, count), count);
}
void BA_SetVertices(ScriptingObjectPtr self, ScriptingArrayPtr array)
{
    if (array == nullptr)
        RaiseArgumentNullException("vertices");
    const int32_t count = GetScriptingArrayLength(array);
    Asset(self).SetVertices(ArrayElements<Vector2f>(array, count), count);
}
void BA_SetIndices(ScriptingObjectPtr self, ScriptingArrayPtr array)
{
    if (array == nullptr)
        RaiseArgumentNullException("indices");
    const int32_t count = GetScriptingArrayLength(array);
    Asset(self).SetIndices(ArrayElements<uint16_t>(array, count), count);
}

// The list's items in use: its size, never its array's length.
template<class V>
const V* ListElements(ScriptingObjectPtr list, const char* parameter, int32_t& count)
{
    // Starts at null and 0 so that both are defined before the read. A list that cannot be read
    // raises under the script's parameter name. A list with room for 8 items that holds 3 gives a
    // count of 3.
    ScriptingArrayPtr items = nullptr;
    count = 0;
    if (!ReadScriptingList(list, items, count))
        RaiseArgumentNullException(parameter);
    return ArrayElements<V>(items, count);
}

void BA_SetImageTexCoordsInternalList(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    // The asset is resolved first and changed last; ListElements may raise in between, and the
    // asset is then still untouched.
    BillboardAsset& asset = Asset(self);
    int32_t count = 0;
    const Vector4f* elements = ListElements<Vector4f>(list, "imageTexCoords", count);
    asset.SetImageTexCoords(elements, count);
}
void BA_SetVerticesInternalList(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    BillboardAsset& asset = Asset(self);
    int32_t count = 0;
    const Vector2f* elements = ListElements<Vector2f>(list, "vertices", count);
    asset.SetVertices(elements, count);
}
void BA_SetIndicesInternalList(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    BillboardAsset& asset = Asset(self);
    int32_t count = 0;
    // Indices are 16 bits wide on both sides, so the list's items are read in place without
    // conversion.
    const uint16_t* elements = ListElements<uint16_t>(list, "indices", count);
    asset.SetIndices(elements, count);
}

void BA_MakeMaterialProperties(ScriptingObjectPtr self, ScriptingObjectPtr block, ScriptingObjectPtr camera)
{
    // Asset, camera and property block are all resolved before the first property is written, so a
    // bad argument leaves the script's block as it was.
    const BillboardAsset& asset = Asset(self);
    Camera& view = Receiver<Camera>(camera);
    PendingScriptingException pending;
    // Reports a failure through pending instead of raising, so RaisePending has to run before
    // sheet is used.
    void* sheet = ResolveHandleReceiver(block, pending);
    RaisePending(pending);
    const Matrix4x4f worldToCamera = view.GetWorldToCameraMatrix();
    // Writes into the sheet behind the script's own property block, using the camera's matrix and
    // position as they are at this call.
    BillboardRendering::MakeMaterialProperties(*static_cast<ShaderPropertySheet*>(sheet), worldToCamera, view.GetPosition(), asset.GetSharedBillboardData());
}

ScriptingObjectPtr BR_get_billboard(ScriptingObjectPtr self) { return InstanceIDToScriptingObject(Receiver<BillboardRenderer>(self).GetBillboardID()); }
void BR_set_billboard(ScriptingObjectPtr self, ScriptingObjectPtr asset)
{
    BillboardRenderer& renderer = Receiver<BillboardRenderer>(self);
    Object* object = GetEngineObjectFromScriptingObject(asset);
    // Unlike the receiver, the argument does not raise: null, an object without a native side or
    // one of another type sets kInstanceIDNone and so leaves the renderer without a billboard.
    renderer.SetBillboard(object != nullptr && object->Is<BillboardAsset>() ? object->GetInstanceID() : kInstanceIDNone);
}

// Script name and function come from one token: BA_CALL(get_width) pairs
// "TovanEngine.BillboardAsset::get_width" with BA_get_width. Renaming a function therefore also
// changes the name registered for scripts.
#define BA_CALL(name) {"TovanEngine.BillboardAsset::" #name, reinterpret_cast<const void*>(BA_##name)}
#define BR_CALL(name) {"TovanEngine.BillboardRenderer::" #name, reinterpret_cast<const void*>(BR_##name)}
// The cast to a plain pointer drops the signature, so the compiler cannot notice when a function's
// parameters no longer match the script declaration; change both together. The null pair closes
// the table, and new entries go above it.
const InternalCallEntry kBillboardCalls[] = {
    BA_CALL(Internal_Create),
    BA_CALL(get_width),
    BA_CALL(set_width),
    BA_CALL(get_height),
    BA_CALL(set_height),
    BA_CALL(get_bottom),
    BA_CALL(set_bottom),
    BA_CALL(get_imageCount),
    BA_CALL(get_vertexCount),
    BA_CALL(get_indexCount),
    BA_CALL(get_material),
    BA_CALL(set_material),
    BA_CALL(GetImageTexCoords),
    BA_CALL(GetImageTexCoordsInternal),
    BA_CALL(SetImageTexCoords),
    BA_CALL(SetImageTexCoordsInternalList),
    BA_CALL(GetVertices),
    BA_CALL(GetVerticesInternal),
    BA_CALL(SetVertices),
    BA_CALL(SetVerticesInternalList),
    BA_CALL(GetIndices),
    BA_CALL(GetIndicesInternal),
    BA_CALL(SetIndices),
    BA_CALL(SetIndicesInternalList),
    BA_CALL(MakeMaterialProperties),
    BR_CALL(get_billboard),
    BR_CALL(set_billboard),
    {nullptr, nullptr},
};
#undef BA_CALL
#undef BR_CALL
}

void RegisterBillboardBindings()
{
    // The table has static storage, so its entries stay valid after this call returns.
    RegisterInternalCallBlock(kBillboardCalls);
}
