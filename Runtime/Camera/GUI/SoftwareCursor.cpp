/*
 * Draws the cursor texture at the mouse position in a display's pixel space, replacing the
 * device's matrices for the draw and putting them back afterwards.
 */
#include "Runtime/Camera/GUI/SoftwareCursor.h"
#include <cmath>
#include "Runtime/Camera/GUI/GUITextureDrawing.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Settings/ScreenManager.h"

void DrawSoftwareCursor(int32_t display, Texture* texture, const Vector2f& hotspot)
{
    const ScreenManager* screen = GetScreenManagerPtr();
    if (texture == nullptr || screen == nullptr || !screen->GetShowCursor() || !IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    // Held by value, because the setters below replace the device's own matrices.
    const Matrix4x4f world = device.GetWorldMatrix();
    const Matrix4x4f view = device.GetViewMatrix();
    const Matrix4x4f projection = device.GetProjectionMatrix();

    const Rectf pixels = screen->GetDisplayRect(display);
    device.SetViewport(RectInt{int32_t(pixels.x), int32_t(pixels.y), int32_t(pixels.width), int32_t(pixels.height)});
    Matrix4x4f pixelProjection;
    // Bottom is 0 and top is the display height, so one unit is one pixel and y grows upwards.
    pixelProjection.SetOrtho(0.0f, pixels.width, 0.0f, pixels.height, -1.0f, 100.0f);
    device.SetProjectionMatrix(pixelProjection);
    device.SetViewMatrix(IdentityMatrix());
    device.SetWorldMatrix(IdentityMatrix());

    const InputManager* input = GetInputManager();
    // Without an input manager the cursor is drawn at the origin.
    const Vector2f mouse = input != nullptr ? input->GetMousePosition() : Vector2f(0.0f, 0.0f);
    // The hotspot is measured down from the image's top and y grows upwards here: the image hangs
    // below its top edge, hence the negative height.
    const Rectf rect(std::trunc(mouse.x) - hotspot.x, std::trunc(mouse.y) + hotspot.y, float(texture->GetDataWidth()), -float(texture->GetDataHeight()));
    // With mouse y 50, hotspot y 4 and a texture 32 high, the rectangle starts at 54 and ends at
    // 22. The geometry gives the upper v to 54, so the image stands upright.
    DrawGUITexture(rect, texture, Rectf(0.0f, 0.0f, 1.0f, 1.0f), 0, 0, 0, 1.0f, 0, kNeutralGUIColour, nullptr, -1);

    // Setting the view resets the world matrix: the view goes back first.
    device.SetViewMatrix(view);
    device.SetWorldMatrix(world);
    device.SetProjectionMatrix(projection);
}
