#include "Runtime/Graphics/Texture/TextureBlitHooks.h"
#include "Runtime/Core/Hooks/HookTables.h"

namespace
{
constexpr TextureBlitHooks MakeNullTextureBlitHooks()
{
    TextureBlitHooks hooks{};
    hooks.blitTexture = NULL_HOOK(TextureBlitHooks, blitTexture);
    hooks.blitTextureWithMaterial = NULL_HOOK(TextureBlitHooks, blitTextureWithMaterial);
    hooks.blitMaterial = NULL_HOOK(TextureBlitHooks, blitMaterial);
    return hooks;
}
constexpr TextureBlitHooks kNullTextureBlitHooks = MakeNullTextureBlitHooks();
TextureBlitHooks s_TextureBlitHooks = kNullTextureBlitHooks;
const HookSlotName kTextureBlitHooksSlots[] = {
    HOOK_SLOT(TextureBlitHooks, blitTexture),
    HOOK_SLOT(TextureBlitHooks, blitTextureWithMaterial),
    HOOK_SLOT(TextureBlitHooks, blitMaterial),
};
RegisterHookTable s_TextureBlitHooksRegistration("TextureBlitHooks", s_TextureBlitHooks, kTextureBlitHooksSlots, &kNullTextureBlitHooks);
}

TextureBlitHooks& GetTextureBlitHooks() { return s_TextureBlitHooks; }
