// Script calls of Texture: the global texture settings, the sampler state every texture shares,
// its sizes and its native handle.
#include <cstdint>
#include "Runtime/Graphics/TextureScripting/TextureReceivers.h"
#include "Runtime/Graphics/TextureScripting/TextureScriptingWiring.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"

// Shared last step of the create calls, reached only once InitTexture has succeeded. The texture
// is passed by reference and must outlive this call, since the wrapper is linked to it.
void BindCreatedTexture(ScriptingObjectPtr wrapper, Texture& texture)
{
    // The wrapper is linked before the awakening, so the script object already refers to the
    // texture at that point. Without a wrapper the link is skipped and the texture is awakened all
    // the same.
    if (wrapper != nullptr)
        CreateScriptingWrapperLocked(wrapper, &texture);
    texture.AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}

namespace
{
// Every per-texture call below goes through here, so a receiver without a native texture raises a
// script exception before any member is touched. Readability is not checked, because none of these
// calls reads pixels.
Texture& TextureSelf(ScriptingObjectPtr self) { return TextureReceiver<Texture>(self); }

// This call and the four after it work on static settings of Texture. They take no receiver, so
// there is nothing to check and a change affects all textures.
void Texture_SetGlobalAnisotropicFilteringLimits(int32_t forcedMin, int32_t globalMax) { Texture::SetGlobalAnisotropicFilteringLimits(forcedMin, globalMax); }
int32_t Texture_get_anisotropicFiltering() { return Texture::GetAnisotropicFilteringMode(); }
void Texture_set_anisotropicFiltering(int32_t mode) { Texture::SetAnisotropicFilteringMode(mode); }
int32_t Texture_get_masterTextureLimit() { return Texture::GetMasterTextureLimit(); }
void Texture_set_masterTextureLimit(int32_t limit) { Texture::SetMasterTextureLimit(limit, true); }

int32_t Texture_Internal_GetWidth(ScriptingObjectPtr texture) { return TextureSelf(texture).GetDataWidth(); }
int32_t Texture_Internal_GetHeight(ScriptingObjectPtr texture) { return TextureSelf(texture).GetDataHeight(); }
int32_t Texture_Internal_GetDimension(ScriptingObjectPtr texture) { return TextureSelf(texture).GetDimension(); }

int32_t Texture_get_filterMode(ScriptingObjectPtr self) { return TextureSelf(self).GetFilterMode(); }
void Texture_set_filterMode(ScriptingObjectPtr self, int32_t mode) { TextureSelf(self).SetFilterMode(mode); }
int32_t Texture_get_anisoLevel(ScriptingObjectPtr self) { return TextureSelf(self).GetAnisoLevel(); }
void Texture_set_anisoLevel(ScriptingObjectPtr self, int32_t level) { TextureSelf(self).SetAnisoLevel(level); }
// Reports the U axis only. When a script has set the axes separately, say U to 0 and V to 1, this
// returns 0 and the V and W getters are needed to see the rest.
int32_t Texture_get_wrapMode(ScriptingObjectPtr self) { return TextureSelf(self).GetWrapModeU(); }
void Texture_set_wrapMode(ScriptingObjectPtr self, int32_t mode) { TextureSelf(self).SetWrapMode(mode); }
int32_t Texture_get_wrapModeU(ScriptingObjectPtr self) { return TextureSelf(self).GetWrapModeU(); }
void Texture_set_wrapModeU(ScriptingObjectPtr self, int32_t mode) { TextureSelf(self).SetWrapModeU(mode); }
int32_t Texture_get_wrapModeV(ScriptingObjectPtr self) { return TextureSelf(self).GetWrapModeV(); }
void Texture_set_wrapModeV(ScriptingObjectPtr self, int32_t mode) { TextureSelf(self).SetWrapModeV(mode); }
int32_t Texture_get_wrapModeW(ScriptingObjectPtr self) { return TextureSelf(self).GetWrapModeW(); }
void Texture_set_wrapModeW(ScriptingObjectPtr self, int32_t mode) { TextureSelf(self).SetWrapModeW(mode); }
float Texture_get_mipMapBias(ScriptingObjectPtr self) { return TextureSelf(self).GetMipMapBias(); }
void Texture_set_mipMapBias(ScriptingObjectPtr self, float bias) { TextureSelf(self).SetMipMapBias(bias); }

// The result goes through a pointer and not through the return value. The receiver is checked
// before the pointer, so when both are null the receiver's exception is the one raised.
void Texture_INTERNAL_get_texelSize(ScriptingObjectPtr self, Vector2f* out)
{
    Texture& texture = TextureSelf(self);
    RaiseNullReferenceIfNull(out);
    *out = texture.GetTexelSize();
}

void Texture_INTERNAL_CALL_GetNativeTexturePtr(ScriptingObjectPtr self, void** out)
{
    Texture& texture = TextureSelf(self);
    RaiseNullReferenceIfNull(out);
    *out = texture.GetNativeTexturePtr();
}

// Keeps the low 32 bits of the handle: 0x123456789 becomes 0x23456789. Two handles that differ
// only in the upper half give the same number, and a set bit 31 makes it negative, so the full
// pointer call is the one to use for a lossless value.
int32_t Texture_GetNativeTextureID(ScriptingObjectPtr self) { return int32_t(uintptr_t(TextureSelf(self).GetNativeTexturePtr()) & 0xFFFFFFFFu); }

// Builds the script name and the C++ name from one token, so get_filterMode needs a function
// called Texture_get_filterMode. Renaming only one side breaks the build.
#define TEXTURE_CALL(name) {"TovanEngine.Texture::" #name, reinterpret_cast<const void*>(Texture_##name)}
const InternalCallEntry kTextureCalls[] = {
    TEXTURE_CALL(SetGlobalAnisotropicFilteringLimits),
    TEXTURE_CALL(get_anisotropicFiltering),
    TEXTURE_CALL(set_anisotropicFiltering),
    TEXTURE_CALL(get_masterTextureLimit),
    TEXTURE_CALL(set_masterTextureLimit),
    TEXTURE_CALL(Internal_GetWidth),
    TEXTURE_CALL(Internal_GetHeight),
    TEXTURE_CALL(Internal_GetDimension),
    TEXTURE_CALL(get_filterMode),
    TEXTURE_CALL(set_filterMode),
    TEXTURE_CALL(get_anisoLevel),
    TEXTURE_CALL(set_anisoLevel),
    TEXTURE_CALL(get_wrapMode),
    TEXTURE_CALL(set_wrapMode),
    TEXTURE_CALL(get_wrapModeU),
    TEXTURE_CALL(set_wrapModeU),
    TEXTURE_CALL(get_wrapModeV),
    TEXTURE_CALL(set_wrapModeV),
    TEXTURE_CALL(get_wrapModeW),
    TEXTURE_CALL(set_wrapModeW),
    TEXTURE_CALL(get_mipMapBias),
    TEXTURE_CALL(set_mipMapBias),
    TEXTURE_CALL(INTERNAL_get_texelSize),
    TEXTURE_CALL(INTERNAL_CALL_GetNativeTexturePtr),
    TEXTURE_CALL(GetNativeTextureID),
    {nullptr, nullptr},
};
#undef TEXTURE_CALL
}

void RegisterTextureBindings()
{
    RegisterInternalCallBlock(kTextureCalls);
}
