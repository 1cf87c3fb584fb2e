#include "Runtime/Graphics/Texture/TextureBlitHooks.h"
#include "Runtime/Core/Hooks/HookTables.h"

namespace
{
// The camera library fills every slot (the blits need its blit helpers and materials).
TextureBlitHooks s_TextureBlitHooks = {};
const HookSlotName kTextureBlitHooksSlots[] = {
    HOOK_SLOT(TextureBlitHooks, blitTexture),
    HOOK_SLOT(TextureBlitHooks, blitTextureWithMaterial),
    HOOK_SLOT(TextureBlitHooks, blitMaterial),
};
RegisterHookTable s_TextureBlitHooksRegistration("TextureBlitHooks", s_TextureBlitHooks, kTextureBlitHooksSlots);
}

TextureBlitHooks& GetTextureBlitHooks() { return s_TextureBlitHooks; }
