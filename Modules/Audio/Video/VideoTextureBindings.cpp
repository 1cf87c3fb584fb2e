// The script calls of WebCamTexture and MovieTexture. The pixel read-backs of a webcam report
// by log and answer zeroed results (null for a wrong-sized Color32 array or an oversized block);
// they never raise.
#include "Modules/Audio/Video/VideoTextureBindings.h"
#include <cstring>
#include "Modules/Audio/AudioScriptingClasses.h"
#include "Modules/Audio/Video/MovieTexture.h"
#include "Modules/Audio/Video/WebCamTexture.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Image/ImageBlitting.h"
#include "Runtime/Image/PixelAccess.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/Bindings/ObjectModelBindingSupport.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// The managed WebCamDevice: its name and flags, 16 bytes.
struct ManagedWebCamDevice
{
    // Written straight into the elements of a managed array, so field order and size must match
    // the managed struct. On a 64-bit build the reference takes 8 bytes and the flags 4, and 4 of
    // padding make up the 16.
    ScriptingStringPtr name;
    // A capture device gives 1 here; a registered device gives 1 or 0 from the flag it was
    // registered with.
    int32_t flags;
};

// Needs a script object already bound to its native texture. Internal_CreateWebCamTexture makes
// that binding, so it is the one call taking self that cannot go through here.
WebCamTexture& WebCam(ScriptingObjectPtr self) { return BoundSelf<WebCamTexture>(self); }
MovieTexture& Movie(ScriptingObjectPtr self) { return BoundSelf<MovieTexture>(self); }

// The check every pixel read-back makes first, in this order.
bool CanReadPixels(WebCamTexture& texture)
{
    // Running means opened, not playing: a paused camera still passes and gives the last converted
    // frame, while a stopped one is refused.
    if (!texture.IsRunning())
    {
        ErrorString("Cannot get pixels when webcam is not running");
        return false;
    }
    // Reached only for a running camera, so a stopped one logs a single message, not both.
    if (!texture.IsReadable())
    {
        ErrorString("Cannot get pixels when webcam is non-readable");
        return false;
    }
    return true;
}

// Gives the image as plain bytes for the pixel helpers. The buffer can be null, so callers test
// GetImageBuffer before they use the result.
const uint8_t* ImageBytes(const WebCamTexture& texture)
{
    return reinterpret_cast<const uint8_t*>(texture.GetImageBuffer());
}

void WebCamTexture_Internal_CreateWebCamTexture(ScriptingObjectPtr self, ScriptingStringPtr device, int32_t width, int32_t height, int32_t fps)
{
    // Comes before anything is created, so a null self leaves no texture without an owner.
    RaiseNullReferenceIfNull(self);
    WebCamTexture* texture = nullptr;
    {
        // Converted once and used in both steps: the name first decides whether a registered
        // factory or the capture class makes the texture, then becomes its stored device name.
        const core::string name = ScriptingStringToUtf8(device);
        texture = NewWebCamTextureForScript(name);
        // The wrapper is bound between the two steps, so the script object already has its texture
        // when SetUpWebCamTextureForScript awakens it and stores the request.
        CreateScriptingWrapperLocked(self, texture);
        SetUpWebCamTextureForScript(*texture, name, width, height, fps);
    }
}

void WebCamTexture_INTERNAL_CALL_Play(ScriptingObjectPtr self) { WebCam(self).Play(); }
void WebCamTexture_INTERNAL_CALL_Pause(ScriptingObjectPtr self) { WebCam(self).Pause(); }
void WebCamTexture_INTERNAL_CALL_Stop(ScriptingObjectPtr self) { WebCam(self).Stop(); }
bool WebCamTexture_get_isPlaying(ScriptingObjectPtr self) { return WebCam(self).IsPlaying(); }

ScriptingStringPtr WebCamTexture_get_deviceName(ScriptingObjectPtr self)
{
    WebCamTexture& texture = WebCam(self);
    return CreateScriptingStringFromEngineString(texture.GetDeviceName());
}

void WebCamTexture_set_deviceName(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    WebCamTexture& texture = WebCam(self);
    // Only stores the name. A capture that is already open stays on its device, because the name
    // is read again only when Play has to open one, after a Stop.
    texture.SetDeviceName(ScriptingStringToUtf8(name));
}

float WebCamTexture_get_requestedFPS(ScriptingObjectPtr self) { return WebCam(self).GetRequestedFPS(); }
// Like the requested width and height, this is read only while a device is being opened, so a
// change during capture waits for Stop and the next Play.
void WebCamTexture_set_requestedFPS(ScriptingObjectPtr self, float fps) { WebCam(self).SetRequestedFPS(fps); }
int32_t WebCamTexture_get_requestedWidth(ScriptingObjectPtr self) { return WebCam(self).GetRequestedWidth(); }
// A zero in either requested dimension makes the next opening take both from the device, which
// then overwrites the stored request.
void WebCamTexture_set_requestedWidth(ScriptingObjectPtr self, int32_t width) { WebCam(self).SetRequestedWidth(width); }
int32_t WebCamTexture_get_requestedHeight(ScriptingObjectPtr self) { return WebCam(self).GetRequestedHeight(); }
void WebCamTexture_set_requestedHeight(ScriptingObjectPtr self, int32_t height) { WebCam(self).SetRequestedHeight(height); }

ScriptingArrayPtr WebCamTexture_get_devices()
{
    // This rescans the capture nodes, opening each one to query it, so every read of the property
    // costs device calls.
    const std::vector<WebCamDeviceEntry> devices = GetWebCamDevicesForScripts();
    // The element size given here must be the one used to find each slot below. With no devices
    // the script gets an empty array, not null.
    ScriptingArrayPtr array = CreateScriptingArray(GetAudioScriptingClasses().webCamDevice, int32_t(sizeof(ManagedWebCamDevice)), int32_t(devices.size()));
    for (size_t i = 0; i < devices.size(); ++i)
    {
        ManagedWebCamDevice* slot = static_cast<ManagedWebCamDevice*>(GetScriptingArrayElementPtr(array, int32_t(i), int32_t(sizeof(ManagedWebCamDevice))));
        // The slot lies in the managed array's memory, so the string reference is stored through
        // the helper, while the plain integer beside it is assigned directly.
        StoreScriptingReference(&slot->name, reinterpret_cast<ScriptingObjectPtr>(CreateScriptingStringFromEngineString(devices[i].name)));
        slot->flags = devices[i].flags;
    }
    return array;
}

void WebCamTexture_INTERNAL_CALL_GetPixel(ScriptingObjectPtr self, int32_t x, int32_t y, ColorRGBAf* out)
{
    WebCamTexture& texture = WebCam(self);
    // Checked before the result is zeroed. From there a stopped or non-readable camera, or one
    // with no image, leaves all four components at 0.
    RaiseNullReferenceIfNull(out);
    *out = ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    // The image test comes second and logs nothing: a running, readable texture without a buffer
    // just gives the zeroed colour.
    if (CanReadPixels(texture) && texture.GetImageBuffer() != nullptr)
        *out = GetImagePixel(ImageBytes(texture), texture.GetDataWidth(), texture.GetDataHeight(), texture.GetBufferTextureFormat(), texture.GetWrapModeU(),
                             texture.GetWrapModeV(), x, y);
}

ScriptingArrayPtr WebCamTexture_GetPixels(ScriptingObjectPtr self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight)
{
    WebCamTexture& texture = WebCam(self);
    // Products are taken in 64 bits: a block larger than any texture is refused without a word.
    const int64_t area = int64_t(blockWidth) * int64_t(blockHeight);
    // The device's own limit is used once the graphics caps exist and hold a positive size; before
    // that, 16384 stands in.
    const GraphicsCaps* caps = GetGraphicsCapsIfCreated();
    const int64_t largestSide = caps != nullptr && caps->maxTextureSize > 0 ? caps->maxTextureSize : 16384;
    // Each side is tested as well as the area. With a limit of 16384 the largest area is
    // 268435456, which fits; the INT32_MAX test matters for larger limits, as 46341 * 46341 is
    // already 2147488281. A zero side passes and gives an empty array.
    if (blockWidth < 0 || blockHeight < 0 || blockWidth > largestSide || blockHeight > largestSide || area > INT32_MAX)
        return nullptr;
    // Created before the camera is checked, so a stopped or non-readable camera still gives an
    // array of the requested length, with its elements left zeroed.
    ScriptingArrayPtr colors = CreateScriptingArray(FindEngineScriptingClass("Color"), int32_t(sizeof(ColorRGBAf)), int32_t(area));
    if (!CanReadPixels(texture))
        return colors;
    // An empty block has no first element to point at, so it must not reach the element lookup
    // below.
    if (texture.GetImageBuffer() != nullptr && blockWidth > 0 && blockHeight > 0)
        (void)GetImagePixels(ImageBytes(texture), texture.GetDataWidth(), texture.GetDataHeight(), texture.GetBufferTextureFormat(), x, y, blockWidth,
                             blockHeight, static_cast<ColorRGBAf*>(GetScriptingArrayElementPtr(colors, 0, int32_t(sizeof(ColorRGBAf)))));
    return colors;
}

ScriptingArrayPtr WebCamTexture_GetPixels32(ScriptingObjectPtr self, ScriptingArrayPtr colors)
{
    WebCamTexture& texture = WebCam(self);
    const int32_t width = texture.GetDataWidth();
    const int32_t height = texture.GetDataHeight();
    // Multiplied in 64 bits so that the comparison with the array length cannot be fooled by a
    // wrapped product.
    const int64_t count = int64_t(width) * int64_t(height);
    if (colors != nullptr)
    {
        const int32_t length = GetScriptingArrayLength(colors);
        // The length must match exactly; a longer array is refused too. For 640 x 480 only 307200
        // elements will do. This comes before the camera check, so a wrong length is what gets
        // reported even when the camera is stopped.
        if (length != count)
        {
            ErrorStringFormat("Input color array length needs to match width * height, but %d != %d * %d", length, width, height);
            return nullptr;
        }
    }
    else
    {
        if (count > INT32_MAX)
            return nullptr;
        // A Color32 is four bytes, the same as one RGBA32 pixel, so the blit below can write
        // straight into the elements.
        colors = CreateScriptingArray(FindEngineScriptingClass("Color32"), 4, int32_t(count));
    }
    // The caller's own array comes back untouched here, while a newly created one comes back
    // zeroed.
    if (!CanReadPixels(texture))
        return colors;
    if (int64_t(GetScriptingArrayLength(colors)) * 4 >= int64_t(width) * 4 * height)
    {
        if (uint32_t* image = texture.GetImageBuffer())
        {
            // Both images have the same size and a row pitch of four bytes per pixel; only the
            // formats may differ, and the blit converts from the buffer's format to RGBA32.
            const ImageReference source(width, height, width * 4, texture.GetBufferTextureFormat(), image);
            ImageReference destination(width, height, width * 4, TextureFormat::RGBA32, GetScriptingArrayElementPtr(colors, 0, 4));
            BlitImage(destination, source, kImageBlitCopy);
        }
    }
    else
        ErrorString("Buffer is too small to get image data");
    return colors;
}

int32_t WebCamTexture_get_videoRotationAngle(ScriptingObjectPtr self) { return WebCam(self).GetVideoRotationAngle(); }
bool WebCamTexture_get_videoVerticallyMirrored(ScriptingObjectPtr self) { return WebCam(self).IsVideoVerticallyMirrored(); }
bool WebCamTexture_get_didUpdateThisFrame(ScriptingObjectPtr self) { return WebCam(self).DidUpdateThisFrame(); }

void MovieTexture_INTERNAL_CALL_Play(ScriptingObjectPtr self) { Movie(self).Play(); }
void MovieTexture_INTERNAL_CALL_Stop(ScriptingObjectPtr self) { Movie(self).Stop(); }
void MovieTexture_INTERNAL_CALL_Pause(ScriptingObjectPtr self) { Movie(self).Pause(); }

ScriptingObjectPtr MovieTexture_get_audioClip(ScriptingObjectPtr self)
{
    MovieTexture& movie = Movie(self);
    // A clip ID of 0 means the movie has no sound, so scripts get null without the clip being
    // looked up.
    return movie.GetMovieAudioClipID() != 0 ? GetScriptingWrapper(movie.GetMovieAudioClip()) : nullptr;
}

bool MovieTexture_get_loop(ScriptingObjectPtr self) { return Movie(self).GetLoop(); }
// The managed bool arrives as a byte, and any nonzero value counts as true.
void MovieTexture_set_loop(ScriptingObjectPtr self, uint8_t loop) { Movie(self).SetLoop(loop != 0); }
bool MovieTexture_get_isPlaying(ScriptingObjectPtr self) { return Movie(self).IsPlaying(); }
bool MovieTexture_get_isReadyToPlay(ScriptingObjectPtr self) { return Movie(self).IsReadyToPlay(); }
float MovieTexture_get_duration(ScriptingObjectPtr self) { return Movie(self).GetDuration(); }

// Builds the registered name and the function address from the same two words: WebCamTexture and
// get_devices give "TovanEngine.WebCamTexture::get_devices" and &WebCamTexture_get_devices.
// Renaming a function here therefore also changes the name the managed side must declare.
#define VIDEO_TEXTURE_CALL(className, name) {"TovanEngine." #className "::" #name, reinterpret_cast<const void*>(&className##_##name)}
// The table is passed on as a bare pointer with no count, so the null pair must stay last. A new
// call needs its function above and a line here.
const InternalCallEntry kWebCamTextureCalls[] = {
    VIDEO_TEXTURE_CALL(WebCamTexture, Internal_CreateWebCamTexture),
    VIDEO_TEXTURE_CALL(WebCamTexture, INTERNAL_CALL_Play),
    VIDEO_TEXTURE_CALL(WebCamTexture, INTERNAL_CALL_Pause),
    VIDEO_TEXTURE_CALL(WebCamTexture, INTERNAL_CALL_Stop),
    VIDEO_TEXTURE_CALL(WebCamTexture, get_isPlaying),
    VIDEO_TEXTURE_CALL(WebCamTexture, get_deviceName),
    VIDEO_TEXTURE_CALL(WebCamTexture, set_deviceName),
    VIDEO_TEXTURE_CALL(WebCamTexture, get_requestedFPS),
    VIDEO_TEXTURE_CALL(WebCamTexture, set_requestedFPS),
    VIDEO_TEXTURE_CALL(WebCamTexture, get_requestedWidth),
    VIDEO_TEXTURE_CALL(WebCamTexture, set_requestedWidth),
    VIDEO_TEXTURE_CALL(WebCamTexture, get_requestedHeight),
    VIDEO_TEXTURE_CALL(WebCamTexture, set_requestedHeight),
    VIDEO_TEXTURE_CALL(WebCamTexture, get_devices),
    VIDEO_TEXTURE_CALL(WebCamTexture, INTERNAL_CALL_GetPixel),
    VIDEO_TEXTURE_CALL(WebCamTexture, GetPixels),
    VIDEO_TEXTURE_CALL(WebCamTexture, GetPixels32),
    VIDEO_TEXTURE_CALL(WebCamTexture, get_videoRotationAngle),
    VIDEO_TEXTURE_CALL(WebCamTexture, get_videoVerticallyMirrored),
    VIDEO_TEXTURE_CALL(WebCamTexture, get_didUpdateThisFrame),
    {nullptr, nullptr},
};

// Ends with a null pair for the same reason as the webcam table.
const InternalCallEntry kMovieTextureCalls[] = {
    VIDEO_TEXTURE_CALL(MovieTexture, INTERNAL_CALL_Play),
    VIDEO_TEXTURE_CALL(MovieTexture, INTERNAL_CALL_Stop),
    VIDEO_TEXTURE_CALL(MovieTexture, INTERNAL_CALL_Pause),
    VIDEO_TEXTURE_CALL(MovieTexture, get_audioClip),
    VIDEO_TEXTURE_CALL(MovieTexture, get_loop),
    VIDEO_TEXTURE_CALL(MovieTexture, set_loop),
    VIDEO_TEXTURE_CALL(MovieTexture, get_isPlaying),
    VIDEO_TEXTURE_CALL(MovieTexture, get_isReadyToPlay),
    VIDEO_TEXTURE_CALL(MovieTexture, get_duration),
    {nullptr, nullptr},
};
#undef VIDEO_TEXTURE_CALL

// The closing null stops the loop in RegisterVideoTextureCalls; a new block goes before it.
const InternalCallEntry* const kVideoTextureTables[] = {kWebCamTextureCalls, kMovieTextureCalls, nullptr};
} // namespace

const InternalCallEntry* const* GetVideoTextureCallTables()
{
    return kVideoTextureTables;
}

void RegisterVideoTextureCalls()
{
    // Steps through the blocks until the null pointer, passing on one whole table at a time.
    for (const InternalCallEntry* const* table = kVideoTextureTables; *table; ++table)
        RegisterInternalCallBlock(*table);
}
