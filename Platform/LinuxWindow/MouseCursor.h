#pragma once
// The player's mouse cursor images. A cursor made from a texture is a hardware cursor (a
// window-system colour cursor made from the texture's pixels) or a software cursor (the engine
// draws the texture at the mouse while the system cursor is hidden). Cursors are cached per GPU
// texture so that setting the same texture again costs one lookup and one window-system call.
// Textures sit above this layer: their pixels and GPU ids come through hooks that the player
// installs.
// Threads: main thread only.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Vector2f.h"

class Object;
typedef void* WindowSystemCursor;

enum CursorMode : int32_t
{
    kCursorModeHardware = 0,
    kCursorModeSoftware = 1,
};

struct CursorRecord
{
    WindowSystemCursor cursor = nullptr;  // null for none or for a software cursor
    int32_t textureInstanceId = 0;        // software cursors only
    Vector2f hotspot = Vector2f(0.0f, 0.0f);  // pixels from the image's top-left corner
};

struct MouseCursorHooks
{
    // The texture's pixels as RGBA32 rows in the texture's own order (bottom row first); false
    // when it has none to give (the texture logs why).
    bool (*readTexturePixels)(Object* texture, dynamic_array<uint8_t>& rgba, int32_t& width, int32_t& height) = nullptr;
    uint32_t (*gpuTextureId)(Object* texture) = nullptr;
};
MouseCursorHooks& GetMouseCursorHooks();

CursorRecord MakeCursor(Object* texture, const Vector2f& hotspot, int32_t mode);
// Null selects the window system's own cursor, which is borrowed and never freed here.
void SetDefaultCursor(Object* texture, const Vector2f& hotspot);
// Null returns to the default cursor.
void SetCursor(Object* texture, const Vector2f& hotspot, int32_t mode);
// The texture the engine must draw itself, or null.
Object* GetSoftwareCursorTexture();
Vector2f GetCursorHotspot();
WindowSystemCursor GetActiveSDLCursor();
// Frees every cursor made here and forgets them; a later call starts afresh.
void CleanupCursors();
