// Receivers are resolved first and raise a null reference with an empty message when the script
// object is null or its component gone; nothing is allocated before a raise, since raising unwinds
// past native frames.
#include "Runtime/Camera/GUI/GUIElementBindings.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Component/RenderingHelpers.h"
#include "Runtime/Camera/GUI/GUILayer.h"
#include "Runtime/Camera/GUI/GUITexture.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Math/RectOffset.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/Bindings/RectOffsetBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"

namespace
{
// Resolves the receiver for the entries below, which call it before they do anything else. The
// dereference at the end relies on the raise not returning, so a caller gets a usable reference or
// never resumes.
template<class T>
T& Self(ScriptingObjectPtr self)
{
    T* object = EngineObjectAs<T>(self);
    if (object == nullptr)
        RaiseNullException();
    return *object;
}

// Colours and rects cross the script boundary by pointer: a getter writes into storage that the
// caller provides, a setter copies out of it.
void GUITexture_INTERNAL_get_color(ScriptingObjectPtr self, ColorRGBAf* out) { *out = Self<GUITexture>(self).GetColor(); }
void GUITexture_INTERNAL_set_color(ScriptingObjectPtr self, const ColorRGBAf* value) { Self<GUITexture>(self).SetColor(*value); }
void GUITexture_INTERNAL_get_pixelInset(ScriptingObjectPtr self, Rectf* out) { *out = Self<GUITexture>(self).GetPixelInset(); }
void GUITexture_INTERNAL_set_pixelInset(ScriptingObjectPtr self, const Rectf* value) { Self<GUITexture>(self).SetPixelInset(*value); }

ScriptingObjectPtr GUITexture_get_texture(ScriptingObjectPtr self)
{
    Texture* texture = Self<GUITexture>(self).GetTexture();
    // An element without a texture reads as null in script; a wrapper is requested only for a real
    // object.
    return texture != nullptr ? GetScriptingWrapper(texture) : nullptr;
}

void GUITexture_set_texture(ScriptingObjectPtr self, ScriptingObjectPtr texture)
{
    // A null here is a valid value, not an error: SetTexture takes it as clearing the texture, so
    // only the receiver is checked.
    Self<GUITexture>(self).SetTexture(EngineObjectAs<Texture>(texture));
}

// The script object owns the copy it gets; assigning it back is what changes the texture.
ScriptingObjectPtr GUITexture_get_border(ScriptingObjectPtr self)
{
    const GUITexture& element = Self<GUITexture>(self);
    RectOffset border;
    border.m_Left = element.GetLeftBorder();
    border.m_Right = element.GetRightBorder();
    border.m_Top = element.GetTopBorder();
    border.m_Bottom = element.GetBottomBorder();
    return CreateScriptRectOffset(border);
}

void GUITexture_set_border(ScriptingObjectPtr self, ScriptingObjectPtr value)
{
    // The receiver comes before the value, so when both are null the raise is the receiver's one,
    // with the empty message.
    GUITexture& element = Self<GUITexture>(self);
    const RectOffset* border = GetScriptRectOffset(value);
    // Raised before SetBorders runs, so a null value leaves all four borders as they were.
    if (border == nullptr)
        RaiseNullReferenceException("%s", "GetRef");
    element.SetBorders(border->m_Left, border->m_Right, border->m_Top, border->m_Bottom);
}

void GUIElement_INTERNAL_CALL_GetScreenRect(ScriptingObjectPtr self, ScriptingObjectPtr camera, Rectf* out)
{
    // Only the receiver raises. The camera pointer is passed on as resolved, and the choice of
    // rect is left to GetCameraScreenRect.
    GUIElement& element = Self<GUIElement>(self);
    *out = element.GetScreenRect(GetCameraScreenRect(EngineObjectAs<Camera>(camera)));
}

uint8_t GUIElement_INTERNAL_CALL_HitTest(ScriptingObjectPtr self, const Vector3f* screenPosition, ScriptingObjectPtr camera)
{
    GUIElement& element = Self<GUIElement>(self);
    const Rectf cameraRect = GetCameraScreenRect(EngineObjectAs<Camera>(camera));
    // The z of the script's position plays no part in the test. The result is returned as one byte
    // holding 1 or 0.
    return element.HitTest(Vector2f(screenPosition->x, screenPosition->y), cameraRect) ? 1 : 0;
}

// Takes no camera, unlike the element's own test: the layer uses the one on its game object. A
// miss comes back as null.
ScriptingObjectPtr GUILayer_INTERNAL_CALL_HitTest(ScriptingObjectPtr self, const Vector3f* screenPosition)
{
    GUIElement* hit = Self<GUILayer>(self).HitTest(Vector2f(screenPosition->x, screenPosition->y));
    return hit != nullptr ? GetScriptingWrapper(hit) : nullptr;
}

// Joins the namespace to the name at compile time, so "GUITexture::get_border" is listed as
// "TovanEngine.GUITexture::get_border". The cast lets functions of different signatures share a
// table, but it also removes type checking: each signature must be kept in step with its script
// declaration by hand.
#define GUI_CALL(name, function) { "TovanEngine." name, reinterpret_cast<const void*>(function) }
// The closing pair of nulls marks the end of the table, so new entries go above it.
const InternalCallEntry kGUIElementCalls[] = {
    GUI_CALL("GUILayer::INTERNAL_CALL_HitTest", GUILayer_INTERNAL_CALL_HitTest),
    GUI_CALL("GUIElement::INTERNAL_CALL_HitTest", GUIElement_INTERNAL_CALL_HitTest),
    GUI_CALL("GUIElement::INTERNAL_CALL_GetScreenRect", GUIElement_INTERNAL_CALL_GetScreenRect),
    GUI_CALL("GUITexture::INTERNAL_get_color", GUITexture_INTERNAL_get_color),
    GUI_CALL("GUITexture::INTERNAL_set_color", GUITexture_INTERNAL_set_color),
    GUI_CALL("GUITexture::get_texture", GUITexture_get_texture),
    GUI_CALL("GUITexture::set_texture", GUITexture_set_texture),
    GUI_CALL("GUITexture::INTERNAL_get_pixelInset", GUITexture_INTERNAL_get_pixelInset),
    GUI_CALL("GUITexture::INTERNAL_set_pixelInset", GUITexture_INTERNAL_set_pixelInset),
    GUI_CALL("GUITexture::get_border", GUITexture_get_border),
    GUI_CALL("GUITexture::set_border", GUITexture_set_border),
    { nullptr, nullptr },
};
#undef GUI_CALL
}

void RegisterGUIElementBindings()
{
    // The table has static storage, so its entries outlive this call.
    RegisterInternalCallBlock(kGUIElementCalls);
}
