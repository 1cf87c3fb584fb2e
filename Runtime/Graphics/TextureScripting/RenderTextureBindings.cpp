// Script calls of RenderTexture: creation and the temporary pool, the active target, GPU surfaces
// and their buffers, the description that the setters refuse to change once created, and binding
// the texture as a global shader texture.
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/Graphics/TextureScripting/RenderTextureRules.h"
#include "Runtime/Graphics/TextureScripting/TextureReceivers.h"
#include "Runtime/Graphics/TextureScripting/TextureScriptingWiring.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingPropertyNames.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// For calls that need a texture. The calls that accept a missing one use EngineObjectAs instead
// and deal with null themselves or pass it on.
RenderTexture& RTSelf(ScriptingObjectPtr self) { return TextureReceiver<RenderTexture>(self); }

// A render buffer as scripts receive it: the texture's instance id, then the surface.
struct ScriptRenderBufferOut
{
    // The struct is filled through a pointer that the script side supplies, so the order and the
    // types of the two fields have to agree with the declaration there.
    int32_t instanceID;
    void* surface;
};

// Takes no description and creates no GPU surface. The script gives size and formats through the
// setters afterwards, and the surfaces come with Create or with the first request for a buffer.
void RenderTexture_Internal_CreateRenderTexture(ScriptingObjectPtr wrapper)
{
    RenderTexture* texture = NewObject<RenderTexture>(kMemBaseObject);
    texture->Reset();
    // Set before the wrapper is bound, so the texture already carries the mark when scripts can
    // first reach it.
    texture->SetCreatedFromScript(true);
    BindCreatedTexture(wrapper, *texture);
}

ScriptingObjectPtr RenderTexture_INTERNAL_CALL_GetTemporary_Internal(const RenderTextureDesc* desc)
{
    RaiseNullReferenceIfNull(desc);
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    // Having no pool and getting no texture from it end alike: the script receives null and
    // nothing is raised. A null description does raise, above.
    RenderTexture* texture = pool != nullptr ? pool->GetTempBufferFromDesc(*desc) : nullptr;
    return texture != nullptr ? GetScriptingWrapper(texture) : nullptr;
}

void RenderTexture_ReleaseTemporary(ScriptingObjectPtr texture)
{
    // Without a pool there is nothing to give the texture back to, and the call does nothing.
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->ReleaseTempBuffer(EngineObjectAs<RenderTexture>(texture));
}

ScriptingObjectPtr RenderTexture_get_active()
{
    // Null tells the script that no render texture is active.
    RenderTexture* active = RenderTexture::GetActive(0);
    return active != nullptr ? GetScriptingWrapper(active) : nullptr;
}

// The result of SetActive is dropped, so a script learns of a refused target by reading the active
// texture again.
void RenderTexture_set_active(ScriptingObjectPtr texture) { (void)RenderTexture::SetActive(EngineObjectAs<RenderTexture>(texture), 0, -1, 0, 0); }

int32_t RenderTexture_GetActiveVRUsage()
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    // Without a pool the answer is 0, the same value a pool may report.
    return pool != nullptr ? pool->GetActiveVRUsage() : 0;
}

// Null asks about the back buffer, which always has a stencil buffer here.
uint8_t RenderTexture_SupportsStencil(ScriptingObjectPtr texture)
{
    RenderTexture* native = EngineObjectAs<RenderTexture>(texture);
    // The conditional operator binds last, so either a missing texture or the 24-bit stencil
    // format gives 1. A texture with any other depth format gives 0.
    return native == nullptr || native->GetDepthFormat() == kDepthFormat24Stencil ? 1 : 0;
}

// Scripts exchange flags as single bytes, so a bool is turned into exactly 0 or 1 on the way out,
// and a byte coming in counts as true for any value but 0.
uint8_t RenderTexture_INTERNAL_CALL_Create(ScriptingObjectPtr self) { return RTSelf(self).Create() ? 1 : 0; }
void RenderTexture_INTERNAL_CALL_Release(ScriptingObjectPtr self) { RTSelf(self).Release(); }
uint8_t RenderTexture_INTERNAL_CALL_IsCreated(ScriptingObjectPtr self) { return RTSelf(self).IsCreated() ? 1 : 0; }
// Passes the request on whether or not the texture is created. The variant with two flags below
// tests that first.
void RenderTexture_INTERNAL_CALL_DiscardContents(ScriptingObjectPtr self) { RTSelf(self).DiscardContents(); }

void RenderTexture_DiscardContents(ScriptingObjectPtr self, uint8_t discardColor, uint8_t discardDepth)
{
    RenderTexture& texture = RTSelf(self);
    // A texture that is not created has no surface contents to discard, so the call is dropped
    // without an error.
    if (texture.IsCreated())
        texture.DiscardContents(discardColor != 0, discardDepth != 0);
}

// Restores are not tracked on the devices of this player: there is nothing to mark.
void RenderTexture_INTERNAL_CALL_MarkRestoreExpected(ScriptingObjectPtr self) { (void)RTSelf(self); }
void RenderTexture_INTERNAL_CALL_GenerateMips(ScriptingObjectPtr self) { RTSelf(self).GenerateMips(); }

void RenderTexture_INTERNAL_CALL_GetNativeDepthBufferPtr(ScriptingObjectPtr self, void** out)
{
    // The receiver is resolved before the result pointer is tested, so a missing texture is
    // reported first when both are missing. The descriptor calls below do the same.
    RenderTexture& texture = RTSelf(self);
    RaiseNullReferenceIfNull(out);
    *out = texture.GetNativeDepthBufferPtr();
}

// A missing texture answers an empty buffer instead of raising.
void GetBuffer(ScriptingObjectPtr self, ScriptRenderBufferOut* out, bool color)
{
    // Tested before the texture, unlike in the other calls, because even the answer for a missing
    // texture is written through this pointer.
    RaiseNullReferenceIfNull(out);
    *out = ScriptRenderBufferOut{0, nullptr};
    RenderTexture* texture = EngineObjectAs<RenderTexture>(self);
    if (texture == nullptr)
        return;
    // Filled in before the creation attempt, so the script can tell which texture it asked about
    // even when that attempt fails.
    out->instanceID = texture->GetInstanceID();
    // Asking for a buffer creates the texture on demand. This has a side effect on the
    // description: from then on its setters refuse changes, so a script has to finish the
    // description before it reads a buffer.
    if (!texture->IsCreated())
        (void)texture->Create();
    // The result of Create is not looked at. After a failure the script gets whatever the texture
    // reports as its surface, next to a valid instance id.
    out->surface = color ? texture->GetColorSurface() : texture->GetDepthSurface();
}

void RenderTexture_GetColorBuffer(ScriptingObjectPtr self, ScriptRenderBufferOut* out) { GetBuffer(self, out, true); }
void RenderTexture_GetDepthBuffer(ScriptingObjectPtr self, ScriptRenderBufferOut* out) { GetBuffer(self, out, false); }

void RenderTexture_SetGlobalShaderProperty(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    // The managed name becomes a property id before the texture is resolved, and the sheet is then
    // addressed by that id, not by the string.
    const int32_t property = PropertyIdFromManagedString(name);
    RenderTexture& texture = RTSelf(self);
    // The texture goes into the property sheet of the default pass context and not into one of a
    // material, which is what makes it global.
    GetDefaultPassContext().properties->SetTextureByName(FastPropertyName(property), &texture);
}

void RenderTexture_INTERNAL_CALL_SetRenderTextureDescriptor(ScriptingObjectPtr self, const RenderTextureDesc* desc)
{
    RenderTexture& texture = RTSelf(self);
    RaiseNullReferenceIfNull(desc);
    // Goes through the setter meant for scripts, which takes the whole description at once instead
    // of one value after another.
    texture.SetRenderTextureDescFromScript(*desc);
}

void RenderTexture_INTERNAL_CALL_GetDescriptor(ScriptingObjectPtr self, RenderTextureDesc* out)
{
    RenderTexture& texture = RTSelf(self);
    RaiseNullReferenceIfNull(out);
    *out = texture.GetRenderTextureDesc();
}

int32_t RenderTexture_Internal_GetWidth(ScriptingObjectPtr self) { return RTSelf(self).GetWidth(); }
// The engine's size setters refuse a created texture even for its current size; scripts that set
// the size they already have are not refused.
void RenderTexture_Internal_SetWidth(ScriptingObjectPtr self, int32_t width)
{
    RenderTexture& texture = RTSelf(self);
    if (width != texture.GetWidth())
        texture.SetWidth(width);
}
int32_t RenderTexture_Internal_GetHeight(ScriptingObjectPtr self) { return RTSelf(self).GetHeight(); }
// The rule of the width holds here too: on a created texture 256 high, setting 256 does nothing,
// while setting 512 reaches the engine's setter and its refusal.
void RenderTexture_Internal_SetHeight(ScriptingObjectPtr self, int32_t height)
{
    RenderTexture& texture = RTSelf(self);
    if (height != texture.GetHeight())
        texture.SetHeight(height);
}
// Scripts speak of depth in bits while the texture keeps a format code, so both directions are
// converted. The value read back may differ from the one set: 32 bits are kept as format 2 and
// read as 24.
int32_t RenderTexture_get_depth(ScriptingObjectPtr self) { return DepthBitsOfFormat(RTSelf(self).GetDepthFormat()); }
void RenderTexture_set_depth(ScriptingObjectPtr self, int32_t bits) { RTSelf(self).SetDepthFormat(DepthFormatOfBits(bits)); }
int32_t RenderTexture_get_format(ScriptingObjectPtr self) { return RTSelf(self).GetColorFormat(); }
void RenderTexture_set_format(ScriptingObjectPtr self, int32_t format) { RTSelf(self).SetColorFormat(format); }
uint8_t RenderTexture_get_useMipMap(ScriptingObjectPtr self) { return RTSelf(self).GetMipMap() ? 1 : 0; }
void RenderTexture_set_useMipMap(ScriptingObjectPtr self, uint8_t value) { RTSelf(self).SetMipMap(value != 0); }
uint8_t RenderTexture_get_autoGenerateMips(ScriptingObjectPtr self) { return RTSelf(self).GetAutoGenerateMips() ? 1 : 0; }
void RenderTexture_set_autoGenerateMips(ScriptingObjectPtr self, uint8_t value) { RTSelf(self).SetAutoGenerateMips(value != 0); }
// Read from the flag bits but written through a setter. The script name of that setter does not
// follow the set_ pattern, so the two are registered singly instead of with RT_PROPERTY.
uint8_t RenderTexture_get_sRGB(ScriptingObjectPtr self) { return (RTSelf(self).GetFlags() & kRTFlagSRGB) != 0 ? 1 : 0; }
void RenderTexture_Internal_SetSRGBReadWrite(ScriptingObjectPtr self, uint8_t value) { RTSelf(self).SetSRGBReadWrite(value != 0); }
// This one is a flag bit as well, but its setter has the regular name, so RT_PROPERTY covers the
// pair.
uint8_t RenderTexture_get_enableRandomWrite(ScriptingObjectPtr self) { return (RTSelf(self).GetFlags() & kRTFlagRandomWrite) != 0 ? 1 : 0; }
void RenderTexture_set_enableRandomWrite(ScriptingObjectPtr self, uint8_t value) { RTSelf(self).SetEnableRandomWrite(value != 0); }
int32_t RenderTexture_get_antiAliasing(ScriptingObjectPtr self) { return RTSelf(self).GetAntiAliasing(); }
void RenderTexture_set_antiAliasing(ScriptingObjectPtr self, int32_t samples) { RTSelf(self).SetAntiAliasing(samples); }
int32_t RenderTexture_get_volumeDepth(ScriptingObjectPtr self) { return RTSelf(self).GetVolumeDepth(); }
void RenderTexture_set_volumeDepth(ScriptingObjectPtr self, int32_t depth) { RTSelf(self).SetVolumeDepth(depth); }
int32_t RenderTexture_get_memorylessMode(ScriptingObjectPtr self) { return RTSelf(self).GetMemorylessMode(); }
void RenderTexture_set_memorylessMode(ScriptingObjectPtr self, int32_t mode) { RTSelf(self).SetMemorylessMode(mode); }
int32_t RenderTexture_Internal_GetVRUsage(ScriptingObjectPtr self) { return RTSelf(self).GetVRUsage(); }
void RenderTexture_Internal_SetVRUsage(ScriptingObjectPtr self, int32_t usage) { RTSelf(self).SetVRUsage(usage); }
int32_t RenderTexture_Internal_GetDimension(ScriptingObjectPtr self) { return RTSelf(self).GetDimension(); }
void RenderTexture_Internal_SetDimension(ScriptingObjectPtr self, int32_t dimension) { RTSelf(self).SetDimension(dimension); }
// isCubemap and isVolume are not stored: both are views of the one dimension value that
// Internal_GetDimension returns, so they cannot both be true.
uint8_t RenderTexture_get_isCubemap(ScriptingObjectPtr self) { return RTSelf(self).GetDimension() == kTexDimCUBE ? 1 : 0; }
// Clearing the property asks for 2D whatever the dimension was. Setting isCubemap to false on a
// volume therefore asks for a 2D texture too.
void RenderTexture_set_isCubemap(ScriptingObjectPtr self, uint8_t value) { RTSelf(self).SetDimension(value != 0 ? kTexDimCUBE : kTexDim2D); }
uint8_t RenderTexture_get_isVolume(ScriptingObjectPtr self) { return RTSelf(self).GetDimension() == kTexDim3D ? 1 : 0; }
// The later call wins: isCubemap set to true and then isVolume set to true asks for 3D.
void RenderTexture_set_isVolume(ScriptingObjectPtr self, uint8_t value) { RTSelf(self).SetDimension(value != 0 ? kTexDim3D : kTexDim2D); }

uint8_t RenderTexture_get_isPowerOfTwo(ScriptingObjectPtr self)
{
    RenderTexture& texture = RTSelf(self);
    // Both sides have to pass: 256x512 gives 1 and 256x300 gives 0. A side of 0 passes as well.
    return HasAtMostOneBit(texture.GetWidth()) && HasAtMostOneBit(texture.GetHeight()) ? 1 : 0;
}

// The property follows from the two sizes, so the value set is ignored. Resolving the receiver
// still makes a missing texture raise, as in the other calls.
void RenderTexture_set_isPowerOfTwo(ScriptingObjectPtr self, uint8_t) { (void)RTSelf(self); }
uint8_t RenderTexture_get_enabled(ScriptingObjectPtr self)
{
    (void)RTSelf(self);
    // The answer is fixed, and set_enabled accordingly drops its value. Both still resolve the
    // receiver.
    return 1;
}
void RenderTexture_set_enabled(ScriptingObjectPtr self, uint8_t) { (void)RTSelf(self); }

// Derives the script name and the C++ name from one word, so a function listed here needs the
// RenderTexture_ prefix and the exact script spelling after it.
#define RT_CALL(name) {"TovanEngine.RenderTexture::" #name, reinterpret_cast<const void*>(RenderTexture_##name)}
// Registers two calls at once: depth gives get_depth and set_depth. It fits when both functions
// exist under those names.
#define RT_PROPERTY(name) RT_CALL(get_##name), RT_CALL(set_##name)
// The null pair closes the table and has to stay last.
const InternalCallEntry kRenderTextureCalls[] = {
    RT_CALL(Internal_CreateRenderTexture),
    RT_CALL(INTERNAL_CALL_GetTemporary_Internal),
    RT_CALL(ReleaseTemporary),
    RT_PROPERTY(active),
    RT_CALL(GetActiveVRUsage),
    RT_CALL(SupportsStencil),
    RT_CALL(INTERNAL_CALL_Create),
    RT_CALL(INTERNAL_CALL_Release),
    RT_CALL(INTERNAL_CALL_IsCreated),
    RT_CALL(INTERNAL_CALL_DiscardContents),
    RT_CALL(DiscardContents),
    RT_CALL(INTERNAL_CALL_MarkRestoreExpected),
    RT_CALL(INTERNAL_CALL_GenerateMips),
    RT_CALL(INTERNAL_CALL_GetNativeDepthBufferPtr),
    RT_CALL(GetColorBuffer),
    RT_CALL(GetDepthBuffer),
    RT_CALL(SetGlobalShaderProperty),
    RT_CALL(INTERNAL_CALL_SetRenderTextureDescriptor),
    RT_CALL(INTERNAL_CALL_GetDescriptor),
    RT_CALL(Internal_GetWidth),
    RT_CALL(Internal_SetWidth),
    RT_CALL(Internal_GetHeight),
    RT_CALL(Internal_SetHeight),
    RT_PROPERTY(depth),
    RT_PROPERTY(format),
    RT_PROPERTY(useMipMap),
    RT_PROPERTY(autoGenerateMips),
    RT_CALL(get_sRGB),
    RT_CALL(Internal_SetSRGBReadWrite),
    RT_PROPERTY(enableRandomWrite),
    RT_PROPERTY(antiAliasing),
    RT_PROPERTY(volumeDepth),
    RT_PROPERTY(memorylessMode),
    RT_CALL(Internal_GetVRUsage),
    RT_CALL(Internal_SetVRUsage),
    RT_CALL(Internal_GetDimension),
    RT_CALL(Internal_SetDimension),
    RT_PROPERTY(isCubemap),
    RT_PROPERTY(isVolume),
    RT_PROPERTY(isPowerOfTwo),
    RT_PROPERTY(enabled),
    {nullptr, nullptr},
};
#undef RT_PROPERTY
#undef RT_CALL
}

void RegisterRenderTextureBindings()
{
    RegisterInternalCallBlock(kRenderTextureCalls);
}
