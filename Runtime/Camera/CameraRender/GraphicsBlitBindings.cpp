// Script entries of the Graphics blits. Script objects are resolved to their native objects
// before anything is drawn; a missing material or offset array raises and draws nothing.
#include "Runtime/Camera/CameraBindingBlocks.h"
#include "Runtime/Camera/CameraRender/ImageEffectBlits.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"

namespace
{
// Has to match the value Texture::GetDimension returns for a 2D array, since SliceForSource
// compares the two.
const int32_t kDimension2DArray = 5;

// Chooses the source slice argument for the material and multi-tap blits: a source of dimension 5
// gives -1, while one of another dimension, or a null source, gives 0. The null test comes first
// because both callers pass on whatever the script object resolved to.
int32_t SliceForSource(const Texture* source)
{
    return source != nullptr && source->GetDimension() == kDimension2DArray ? -1 : 0;
}

// The blit without a material: source slice 0, unit scale and no offset, so it differs from the
// scaled entry below only in those constants. A source or destination that resolves to null is not
// stopped here but handed on to BlitTexture.
void Graphics_Blit(ScriptingObjectPtr source, ScriptingObjectPtr destination)
{
    static const float kUnitScale[2] = {1.0f, 1.0f};
    static const float kZeroOffset[2] = {0.0f, 0.0f};
    BlitTexture(GetDefaultPassContext(), EngineObjectAs<Texture>(source), EngineObjectAs<RenderTexture>(destination), 0, kUnitScale, kZeroOffset, false);
}

void Graphics_INTERNAL_CALL_Blit(ScriptingObjectPtr source, ScriptingObjectPtr destination, const Vector2f* scale, const Vector2f* offset)
{
    // The blit functions take scale and offset as two floats each, in x, y order.
    const float scaleValues[2] = {scale->x, scale->y};
    const float offsetValues[2] = {offset->x, offset->y};
    BlitTexture(GetDefaultPassContext(), EngineObjectAs<Texture>(source), EngineObjectAs<RenderTexture>(destination), 0, scaleValues, offsetValues, false);
}

void Graphics_INTERNAL_CALL_Internal_BlitMaterial(ScriptingObjectPtr source, ScriptingObjectPtr destination, ScriptingObjectPtr materialObject,
                                                 int32_t pass, uint8_t setRenderTarget, const Vector2f* scale, const Vector2f* offset)
{
    Material* material = EngineObjectAs<Material>(materialObject);
    // The blits take the material by reference, so it has to be known non-null before the call
    // further down dereferences it.
    if (material == nullptr)
        RaiseArgumentException("material is null");
    Texture* sourceTexture = EngineObjectAs<Texture>(source);
    const float scaleValues[2] = {scale->x, scale->y};
    const float offsetValues[2] = {offset->x, offset->y};
    // Any non-zero setRenderTarget byte becomes kBlitSetRenderTarget and zero becomes no flags, so
    // this argument can only ever carry that one flag. The slice follows from the source, not from
    // the script.
    BlitTextureWithMaterial(GetDefaultPassContext(), sourceTexture, EngineObjectAs<RenderTexture>(destination), SliceForSource(sourceTexture), *material,
                            pass, setRenderTarget != 0 ? kBlitSetRenderTarget : 0u, -1, scaleValues, offsetValues);
}

void Graphics_Internal_BlitMultiTap(ScriptingObjectPtr source, ScriptingObjectPtr destination, ScriptingObjectPtr materialObject,
                                    ScriptingArrayPtr offsets)
{
    Material* material = EngineObjectAs<Material>(materialObject);
    if (material == nullptr)
        RaiseArgumentException("material is null");
    if (offsets == nullptr)
        RaiseArgumentException("offsets is null");
    const int32_t count = GetScriptingArrayLength(offsets);
    // Element 0 exists only in a non-empty array, so an empty one goes on as count 0 with null
    // taps instead of raising as a null array does. The elements are read in place as Vector2f, so
    // the script's array must hold two floats per element.
    const Vector2f* taps = count > 0 ? static_cast<const Vector2f*>(GetScriptingArrayElementPtr(offsets, 0, sizeof(Vector2f))) : nullptr;
    Texture* sourceTexture = EngineObjectAs<Texture>(source);
    BlitMultiTap(GetDefaultPassContext(), EngineObjectAs<RenderTexture>(destination), sourceTexture, SliceForSource(sourceTexture), *material, count, taps, -1);
}

// The casts drop each function's signature, so the compiler cannot check it against the script
// declaration: a changed parameter list has to be changed on both sides. The null pair closes the
// table, and new entries go above it.
const InternalCallEntry kGraphicsBlitCalls[] = {
    {"TovanEngine.Graphics::Blit", reinterpret_cast<const void*>(Graphics_Blit)},
    {"TovanEngine.Graphics::INTERNAL_CALL_Blit", reinterpret_cast<const void*>(Graphics_INTERNAL_CALL_Blit)},
    {"TovanEngine.Graphics::INTERNAL_CALL_Internal_BlitMaterial", reinterpret_cast<const void*>(Graphics_INTERNAL_CALL_Internal_BlitMaterial)},
    {"TovanEngine.Graphics::Internal_BlitMultiTap", reinterpret_cast<const void*>(Graphics_Internal_BlitMultiTap)},
    {nullptr, nullptr},
};

}

void RegisterGraphicsBlitBindings()
{
    RegisterInternalCallBlock(kGraphicsBlitCalls);
}
