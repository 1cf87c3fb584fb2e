// Property sheets and materials live below the textures and see them only as an opaque class: this
// file answers what they ask of a texture, installed by the library's wiring.
#include "Runtime/Graphics/Texture/TextureSheetQueries.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/ShaderRuntime/TovanPropertySheet.h"
#include "Runtime/Shaders/TextureQueries.h"

namespace
{
int32_t SheetTextureId(const Texture& texture) { return texture.GetTextureID(); }

int32_t SheetUnscaledTextureId(const Texture& texture)
{
    // Only a Texture2D can carry a second, unscaled device texture. An ID of 0 means it has none,
    // and the main texture then answers, so callers need no fallback of their own.
    if (texture.Is<Texture2D>())
    {
        const TextureID unscaled = static_cast<const Texture2D&>(texture).GetUnscaledTextureID();
        if (unscaled != 0)
            return unscaled;
    }
    return texture.GetTextureID();
}

int32_t SheetDimension(const Texture& texture) { return texture.GetDimension(); }
int32_t SheetVRUsage(const Texture& texture) { return texture.GetVRUsage(); }
// Mind the naming across the two sides: the sheet's data size is the texture's GPU size, while the
// sheet's plain size below is the texture's data size.
int32_t SheetDataWidth(const Texture& texture) { return texture.GetGPUWidth(); }
int32_t SheetDataHeight(const Texture& texture) { return texture.GetGPUHeight(); }
int32_t SheetWidth(const Texture& texture) { return texture.GetDataWidth(); }
int32_t SheetHeight(const Texture& texture) { return texture.GetDataHeight(); }
bool SheetColorMemoryless(const Texture& texture) { return texture.IsMemoryless(); }
float SheetTexelSizeX(const Texture& texture) { return texture.GetTexelSize().x; }
float SheetTexelSizeY(const Texture& texture) { return texture.GetTexelSize().y; }
int32_t SheetUsageMode(const Texture& texture) { return texture.GetUsageMode(); }
int32_t SheetColorSpace(const Texture& texture) { return texture.GetColorSpace(); }

// The entries are matched to the fields of TextureQueries by position. Many share one signature,
// so two swapped entries would still compile and silently answer the wrong question; keep the
// order in step with the struct.
const TextureQueries kSheetTextureQueries = {
    &SheetTextureId, &SheetUnscaledTextureId, &SheetDimension, &SheetVRUsage,
    &SheetDataWidth, &SheetDataHeight, &SheetWidth, &SheetHeight,
    &SheetColorMemoryless, &SheetTexelSizeX, &SheetTexelSizeY, &SheetUsageMode, &SheetColorSpace,
};

const Texture* ResolveMaterialTexture(InstanceID id)
{
    // The lookup goes by instance ID on each call, so nothing here holds on to a texture pointer
    // between calls.
    return PPtr<Texture>::FromInstanceID(id).Get();
}

InstanceID MaterialTextureInstanceID(const Texture& texture) { return texture.GetInstanceID(); }

const SavedTextureHooks kMaterialTextureHooks = {&ResolveMaterialTexture, &MaterialTextureInstanceID};
}

void InstallTextureSheetQueries()
{
    // Both tables are handed over by address; as namespace-scope constants they outlive any single
    // install and remove.
    SetTextureQueries(&kSheetTextureQueries);
    SetSavedTextureHooks(&kMaterialTextureHooks);
}

void RemoveTextureSheetQueries()
{
    // Removal runs in the reverse order of installation, so the material hooks are not left in
    // place after the queries have gone.
    SetSavedTextureHooks(nullptr);
    SetTextureQueries(nullptr);
}
