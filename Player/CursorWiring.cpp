/*
 * Connects the mouse cursor code to textures, which it passes in as plain objects. One hook copies
 * a texture's pixels to RGBA bytes, the other gives its GPU texture id; null or an object of
 * another type yields false or 0. Installing also sets the default cursor hook, and removal clears
 * all three.
 */
#include "Player/CursorWiring.h"
#include <algorithm>
#include "Platform/LinuxWindow/MouseCursor.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Settings/PlayerSettings.h"

namespace
{
Texture* AsTexture(Object* object)
{
    // The type test must come first, as static_cast checks nothing itself.
    return object != nullptr && object->Is<Texture>() ? static_cast<Texture*>(object) : nullptr;
}

bool ReadCursorPixels(Object* object, dynamic_array<uint8_t>& rgba, int32_t& width, int32_t& height)
{
    Texture* texture = AsTexture(object);
    if (texture == nullptr)
        return false;
    // A negative size would become huge in the size_t product below.
    width = std::max(texture->GetDataWidth(), 0);
    height = std::max(texture->GetDataHeight(), 0);
    rgba.resize_initialized(size_t(width) * size_t(height) * 4, 0);
    // Rows are packed without padding: a 32 × 16 texture has a pitch of 128 bytes and fills 2048.
    ImageReference destination(width, height, width * 4, TextureFormat::RGBA32, rgba.data());
    // A texture without pixels in memory says so itself ("Texture is not accessible."), also one
    // that never had any.
    return texture->ExtractImage(destination, kImageBlitCopy, true, 0) && width > 0 && height > 0;
}

uint32_t CursorGpuTextureId(Object* object)
{
    Texture* texture = AsTexture(object);
    return texture != nullptr ? uint32_t(texture->GetTextureID()) : 0u;
}

}

void InstallPlayerCursorWiring()
{
    MouseCursorHooks& cursors = GetMouseCursorHooks();
    InstallHook(cursors.readTexturePixels, &ReadCursorPixels);
    InstallHook(cursors.gpuTextureId, &CursorGpuTextureId);
    SetDefaultCursorHook(&SetDefaultCursor);
}

void RemovePlayerCursorWiring()
{
    SetDefaultCursorHook(nullptr);
    ClearHook(GetMouseCursorHooks().readTexturePixels);
    ClearHook(GetMouseCursorHooks().gpuTextureId);
}
