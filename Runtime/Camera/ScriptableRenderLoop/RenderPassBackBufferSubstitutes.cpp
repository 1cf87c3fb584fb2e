// Back-buffer substitutes of render passes on devices that emulate passes with render targets: a
// pass cannot mix the window's surfaces with texture surfaces in one framebuffer, nor read the
// window's surfaces as inputs, so such surfaces are replaced by pool textures of the pass size for
// the length of the pass, and the colour substitute is copied to the screen when the pass ends.
#include "Runtime/Camera/ScriptableRenderLoop/ScriptableRenderContext.h"
#include "Runtime/Camera/CameraRender/ImageEffectBlits.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/Interface/RenderPassSetup.h"
#include "Runtime/GfxDeviceShared/RendererType.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
const int32_t kRenderTextureFormatDefault = 0;
const int32_t kRenderTextureFormatDepth = 1;
const int32_t kDepthBuffer24 = 2;
const int32_t kLoadActionLoad = 0;
const float kUnitScale[2] = {1.0f, 1.0f};
const float kZeroOffset[2] = {0.0f, 0.0f};

bool EmulatesPassesWithFramebuffers(int32_t renderer)
{
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererOpenGLCore;
}

bool BelongsToTexture(const RenderSurfaceBase* surface)
{
    return !surface->backBuffer;
}

// Where a framebuffer device cannot put the pass's depth and colour surfaces together: a
// back-buffer depth with a texture colour (depth candidate), or a back-buffer colour beside
// texture surfaces (colour candidate). A back-buffer depth with at most one colour surface of the
// back buffer stays as it is: the window's framebuffer holds both.
void FindFramebufferConflicts(const RenderPassSetup& setup, int32_t& colorCandidate, int32_t& depthCandidate)
{
    const size_t count = setup.attachments.size();
    const bool depthInBackBuffer = !BelongsToTexture(setup.attachments[0].surface);
    bool exclusive = depthInBackBuffer && count <= 2;
    if (depthInBackBuffer && count >= 3)
        depthCandidate = 0;
    for (size_t i = 1; i < count; ++i)
    {
        const RenderSurfaceBase* surface = setup.attachments[i].surface;
        if (BelongsToTexture(surface) && exclusive)
        {
            exclusive = false;
            depthCandidate = 0;
        }
        else if (!BelongsToTexture(surface) && !exclusive)
            colorCandidate = int32_t(i);
    }
}

TexturePropertyNames SubstituteDepthNames()
{
    static const TexturePropertyNames s_Names = {FastPropertyName::FromName("_dname"), FastPropertyName::FromName("_dname_ST"),
                                                 FastPropertyName::FromName("_dname_TexelSize"), FastPropertyName::FromName("_dname_HDR")};
    return s_Names;
}

void GiveBack(RenderTexture*& texture)
{
    if (texture == nullptr)
        return;
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->ReleaseTempBuffer(texture);
    texture = nullptr;
}
}

bool ScriptableRenderContext::SubstituteBackBuffers(RenderPassSetup& setup, int32_t colorCandidate, int32_t depthCandidate,
                                                    const BeginRenderPassPayload& payload)
{
    if (EmulatesPassesWithFramebuffers(GetGfxDevice().GetRenderer()) && setup.depthAttachment == 0)
        FindFramebufferConflicts(setup, colorCandidate, depthCandidate);
    if (colorCandidate >= 0)
    {
        m_ColorBackBufferSubstitute = TakePassTexture(payload.width, payload.height, payload.sampleCount, kRenderTextureFormatDefault, 0);
        if (m_ColorBackBufferSubstitute == nullptr)
        {
            ErrorString("RenderPass: Unable to allocate transient surface");
            return false;
        }
        RenderPassSetup::Attachment& attachment = setup.attachments[size_t(colorCandidate)];
        attachment.surface = m_ColorBackBufferSubstitute->GetColorSurface();
        if (attachment.loadAction == kLoadActionLoad)
            LogMessageOnce("Trying to load color backbuffer into a complex renderpasssetup, results undefined.", kLogError, 0);
    }
    if (depthCandidate >= 0)
    {
        m_DepthBackBufferSubstitute = TakePassTexture(payload.width, payload.height, payload.sampleCount, kRenderTextureFormatDepth, kDepthBuffer24);
        if (m_DepthBackBufferSubstitute == nullptr)
        {
            ErrorString("RenderPass: Unable to allocate transient surface");
            // The pass does not begin: nothing was drawn that could be copied to the screen.
            GiveBack(m_ColorBackBufferSubstitute);
            return false;
        }
        RenderPassSetup::Attachment& attachment = setup.attachments[size_t(depthCandidate)];
        attachment.surface = m_DepthBackBufferSubstitute->GetDepthSurface();
        if (attachment.loadAction == kLoadActionLoad)
            LogMessageOnce("Trying to load depth backbuffer into a complex renderpasssetup, results undefined.", kLogError, 0);
    }
    return true;
}

void ScriptableRenderContext::ReleasePassSurfaces()
{
    if (m_ColorBackBufferSubstitute != nullptr)
    {
        ShaderPassContext& context = GetDefaultPassContext();
        Material* blit = GetRenderContextBlitMaterial();
        if (m_DepthBackBufferSubstitute != nullptr && blit != nullptr && context.properties != nullptr)
        {
            // The blit shader writes the substitute's depth into the window's depth buffer.
            context.properties->SetTextureWithScaleOffset(SubstituteDepthNames(), m_DepthBackBufferSubstitute, kUnitScale, kZeroOffset);
            BlitTextureWithMaterial(context, m_ColorBackBufferSubstitute, nullptr, 0, *blit, 0, kBlitSetRenderTarget, -1, kUnitScale, kZeroOffset);
        }
        else
            BlitTexture(context, m_ColorBackBufferSubstitute, nullptr, 0, kUnitScale, kZeroOffset, false);
    }
    ReturnPassSurfaces();
}

void ScriptableRenderContext::ReturnPassSurfaces()
{
    GiveBack(m_ColorBackBufferSubstitute);
    GiveBack(m_DepthBackBufferSubstitute);
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (pool != nullptr)
        for (RenderTexture* texture : m_TransientSurfaces)
            pool->ReleaseTempBuffer(texture);
    m_TransientSurfaces.clear();
}
