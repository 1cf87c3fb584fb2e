// Reading the screen back into an image, once or as s x s re-rendered tiles.
#include "Modules/ScreenCapture/ScreenCapture.h"
#include "Modules/ScreenCapture/CapturedCameras.h"

#include <cmath>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"
#include "Runtime/Settings/ScreenManager.h"

namespace
{
// The state is taken once, before the first tile, and is the base for every tile's offset and for
// the final restore.
struct SavedCamera
{
    ScreenCaptureCamera camera;
    ScreenCaptureCameraState state;
    bool alive;
};

// Keeps an id and not a pointer, so a texture destroyed while the tiles render is skipped when the
// biases are put back.
struct SavedTexture
{
    int32_t instanceID;
    float mipMapBias;
};

CapturedScreenImage* ReadBackScreen(int x, int y, int width, int height)
{
    CapturedScreenImage* image = TOVAN_NEW(CapturedScreenImage, kMemScreenCapture)();
    if (!image->Allocate(width, height) || !GetGfxDevice().ReadbackImage(image->View(), x, y, width, height, 0, 0))
    {
        TOVAN_DELETE(image, kMemScreenCapture);
        return nullptr;
    }
    return image;
}

// One tile: each camera's saved projection shifted by (i / s - 0.5, j / s - 0.5) pixels, then the
// captured display rendered as the player renders it.
void RenderTile(dynamic_array<SavedCamera>& cameras, int i, int j, int s)
{
    GfxDevice& device = GetGfxDevice();
    for (SavedCamera& saved : cameras)
    {
        ScreenCaptureCameraState now;
        saved.alive = GetCapturedCameraState(saved.camera.instanceID, now);
        if (!saved.alive)
            continue;
        // Starts from the saved matrix, not the camera's current one, which still holds the
        // previous tile's offset; otherwise the offsets would add up.
        Matrix4x4f projection = saved.state.projection;
        // Turns a pixel offset into clip units, where the viewport is 2 wide. With s = 4 and 200
        // pixels, i = 0 gives -0.5 / 100 = -0.005 and i = 3 gives 0.25 / 100 = 0.0025. The lower
        // bound of 1 avoids a division by zero.
        const float ox = (float(i) / float(s) - 0.5f) / (0.5f * float(std::max(now.pixelWidth, 1)));
        const float oy = (float(j) / float(s) - 0.5f) / (0.5f * float(std::max(now.pixelHeight, 1)));
        // Both branches move the picture by -ox and -oy. An orthographic w is 1, so the
        // translation column shifts it directly. In perspective the third column is multiplied by
        // z and then divided by w = -z, which flips the sign, hence the addition.
        if (saved.state.orthographic)
        {
            projection.Get(0, 3) -= ox;
            projection.Get(1, 3) -= oy;
        }
        else
        {
            projection.Get(0, 2) += ox;
            projection.Get(1, 2) += oy;
        }
        SetCapturedCameraProjection(saved.camera.instanceID, projection);
    }
    InvokeCanvasBatchHooks();
    RenderCapturedDisplayCameras(kCapturedDisplay);
    // sRGB writing is off only for the cameras-rendered hook; the overlay hook after it gets the
    // earlier setting back.
    const bool srgb = device.GetSRGBWrite();
    device.SetSRGBWrite(false);
    InvokeDisplayCamerasRenderedHook(kCapturedDisplay);
    device.SetSRGBWrite(srgb);
    InvokeDisplayOverlayHook(kCapturedDisplay);
}

CapturedScreenImage* CaptureMultiplied(int width, int height, int s)
{
    // The large image can be gigabytes: refused memory fails the capture instead of the player.
    CapturedScreenImage* large = TOVAN_NEW(CapturedScreenImage, kMemScreenCapture)();
    CapturedScreenImage tile;
    // Both blocks are obtained before any camera or texture is changed, so failing here leaves
    // nothing to restore. For 1920 x 1080 and s = 4 the large image is 7680 x 4320 pixels, about
    // 133 MB.
    if (!large->Allocate(width * s, height * s) || !tile.Allocate(width, height))
    {
        TOVAN_DELETE(large, kMemScreenCapture);
        return nullptr;
    }
    GfxDevice& device = GetGfxDevice();
    const bool srgb = device.GetSRGBWrite();

    dynamic_array<ScreenCaptureCamera> onScreen(kMemDynamicArray);
    CollectOnScreenCameras(onScreen);
    dynamic_array<SavedCamera> cameras(kMemDynamicArray);
    for (const ScreenCaptureCamera& camera : onScreen)
    {
        // A camera of another display is not in the image: its projection stays its own.
        if (camera.targetDisplay != kCapturedDisplay)
            continue;
        SavedCamera saved = {camera, {}, false};
        // A script's own projection is kept and restored, not replaced by the implicit one.
        if (GetCapturedCameraState(camera.instanceID, saved.state))
            cameras.push_back(saved);
    }

    int32_t anisoMin = 0, anisoMax = 0;
    Texture::GetGlobalAnisotropicFilteringLimits(anisoMin, anisoMax);
    // Equal minimum and maximum limits force level 16 for the length of the capture.
    Texture::SetGlobalAnisotropicFilteringLimits(16, 16);
    dynamic_array<Object*> textureObjects(kMemTempAlloc);
    Object::FindObjectsOfType(Texture::GetTypeStatic(), textureObjects);
    dynamic_array<SavedTexture> textures(kMemTempAlloc);
    // Each tile is drawn at screen size but supplies detail for an image s times larger, so
    // log2(s) finer mips are wanted, and one more level sharpens further. With s = 4 the drop is
    // 3, and a bias of 0.5 becomes -2.5.
    const float biasDrop = std::log2(float(s)) + 1.0f;
    for (Object* object : textureObjects)
    {
        Texture* texture = static_cast<Texture*>(object);
        // Recorded before the bias is lowered, and for textures that keep theirs as well, so the
        // restore loop can treat them all alike.
        textures.push_back({texture->GetInstanceID(), texture->GetMipMapBias()});
        if (texture->GetDimension() == kTexDim2D && texture->HasMipMap())
            texture->SetMipMapBias(texture->GetMipMapBias() - biasDrop);
        texture->ApplySettings();
    }

    bool readBack = true;
    // One failed read-back ends both loops, but control still falls through to the restore steps
    // below.
    for (int j = 0; j < s && readBack; ++j)
        for (int i = 0; i < s && readBack; ++i)
        {
            RenderTile(cameras, i, j, s);
            // A tile that could not be read would put stale pixels into the file.
            readBack = device.ReadbackImage(tile.View(), 0, 0, width, height, 0, 0);
            if (!readBack)
                break;
            const ImageReference& from = tile.View();
            ImageReference& to = large->View();
            for (int y = 0; y < height; ++y)
            {
                const uint32_t* source = reinterpret_cast<const uint32_t*>(from.GetRowPtr(y));
                // Pixel (x, y) of tile (i, j) lands at (x * s + i, y * s + j), so the tiles
                // interleave and together fill the large image once. With s = 2, pixel (3, 5) of
                // tile (1, 0) goes to column 7, row 10. Copying whole uint32_t values relies on
                // both images being RGBA32.
                uint32_t* destination = reinterpret_cast<uint32_t*>(to.GetRowPtr(y * s + j)) + i;
                for (int x = 0; x < width; ++x)
                    destination[x * s] = source[x];
            }
        }

    // The limits go back before the loop below, so that each ApplySettings call runs with the
    // original limits and bias in place.
    Texture::SetGlobalAnisotropicFilteringLimits(anisoMin, anisoMax);
    for (const SavedTexture& saved : textures)
        if (Texture* texture = static_cast<Texture*>(InstanceIDToObjectThreadSafe(saved.instanceID, false)))
        {
            texture->SetMipMapBias(saved.mipMapBias);
            texture->ApplySettings();
        }
    for (const SavedCamera& saved : cameras)
    {
        ScreenCaptureCameraState now;
        if (!GetCapturedCameraState(saved.camera.instanceID, now))
            continue;
        SetCapturedCameraViewportRect(saved.camera.instanceID, saved.camera.viewport);
        // A camera that computed its own projection is reset instead of given the saved matrix,
        // which would leave it with a fixed custom one.
        if (saved.state.customProjection)
            SetCapturedCameraProjection(saved.camera.instanceID, saved.state.projection);
        else
            ResetCapturedCameraProjection(saved.camera.instanceID);
    }
    device.SetSRGBWrite(srgb);
    if (!readBack)
    {
        // Some tiles may already be in the image, but a partial picture is dropped, not returned.
        TOVAN_DELETE(large, kMemScreenCapture);
        return nullptr;
    }
    return large;
}
} // namespace

CapturedScreenImage* CaptureScreenImage(int multiplier)
{
    ScreenManager* screen = GetScreenManagerPtr();
    if (screen == nullptr)
        return nullptr;
    const int width = screen->GetWidth();
    const int height = screen->GetHeight();
    if (width <= 0 || height <= 0)
        return nullptr;
    SelectCapturedDisplay(kCapturedDisplay);
    // Multipliers 0 and 1 both read back what the frame has already drawn; only 2 and above render
    // again.
    if (multiplier < 2)
        return ReadBackScreen(0, 0, width, height);
    return CaptureMultiplied(width, height, multiplier);
}

void CaptureScreenRectToFile(const char* path, int x, int y, int width, int height)
{
    CapturedScreenImage* image = ReadBackScreen(x, y, width, height);
    if (image == nullptr)
    {
        ErrorString("Failed to capture screen shot");
        return;
    }
    // StoreCapturedImage takes the image over and deletes it, so it must not be used afterwards.
    StoreCapturedImage(image, path);
}
