// The GL device's render states: state objects by description, and setters that compare against
// what DeviceStateGLES tracks before any GL call.
#include <cstring>
#include "Runtime/GfxDevice/Interface/ParameterValueBuffer.h"
#include "Runtime/GfxDevice/Interface/TextureUploadTypes.h"
#include "Runtime/GfxDevice/opengles/FramebufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/GLConstants.h"
#include "Runtime/GfxDevice/opengles/GLDeviceConstants.h"
#include "Runtime/GfxDevice/opengles/GLTextureRecord.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESHooks.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
const uint32_t kPlaceholderSurfaceFlag = kSurfaceCreateNeverUsed;
const int32_t kNoForcedCull = -1;
const int32_t kMaxSamplerKey = 511;

// Bit 8 of the mask is red, 4 green, 2 blue and 1 alpha. A mask of 9 (8 + 1) writes red and alpha,
// 15 writes all four channels and 0 none.
void ColorMask(GLFunctionsGLES& api, uint8_t mask)
{
    api.gl.glColorMask((mask & 8) != 0, (mask & 4) != 0, (mask & 2) != 0, (mask & 1) != 0);
}

void ColorMaskIndexed(GLFunctionsGLES& api, uint32_t index, uint8_t mask)
{
    api.gl.glColorMaski(index, (mask & 8) != 0, (mask & 4) != 0, (mask & 2) != 0, (mask & 1) != 0);
}

// Factors and equations are compared apart because GL sets them with different calls, so
// ApplyBlendState can resend one without the other.
bool SameFactors(const BlendTargetGLES& a, const BlendTargetGLES& b)
{
    return a.sourceColor == b.sourceColor && a.destinationColor == b.destinationColor && a.sourceAlpha == b.sourceAlpha
        && a.destinationAlpha == b.destinationAlpha;
}

bool SameEquations(const BlendTargetGLES& a, const BlendTargetGLES& b)
{
    return a.colorOperation == b.colorOperation && a.alphaOperation == b.alphaOperation;
}

// Sets a target's blend equation; index -1 is the non-indexed form.
void ApplyEquation(GLFunctionsGLES& api, const BlendTargetGLES& target, int32_t index)
{
    const GraphicsCaps& caps = GetGraphicsCapsForGLES(nullptr);
    // An advanced equation covers colour and alpha together, so colorOperation goes through the
    // single-equation call and alphaOperation is not used. Without the capability nothing is sent
    // and GL keeps the equation it had.
    if ((target.flags & kBlendTargetAdvanced) != 0)
    {
        if (!caps.hasAdvancedBlending)
            return;
        if (index < 0)
            api.gl.glBlendEquation(target.colorOperation);
        else
            api.gl.glBlendEquationi(GLuint(index), target.colorOperation);
        return;
    }
    if (!caps.hasBlendMinMax && (target.flags & kBlendTargetMinMax) != 0)
        return;
    if (index < 0)
        api.gl.glBlendEquationSeparate(target.colorOperation, target.alphaOperation);
    else
        api.gl.glBlendEquationSeparatei(GLuint(index), target.colorOperation, target.alphaOperation);
}

bool IsPlaceholder(const RenderSurfaceBase* surface)
{
    return surface != nullptr && (surface->flags & kPlaceholderSurfaceFlag) != 0;
}
}

// The cache holds the object and other callers may share it, so it must not be modified; the
// const_cast only meets the interface's return type. The setters take an equal pointer to mean
// that nothing changed. The depth, stencil and raster versions below work the same way.
DeviceBlendState* GfxDeviceGLES::CreateBlendState(const GfxBlendStateDesc& desc)
{
    return const_cast<BlendStateObjectGLES*>(FindOrInsertBlendState(*m_State.caches, desc));
}

DeviceDepthState* GfxDeviceGLES::CreateDepthState(const GfxDepthStateDesc& desc)
{
    return const_cast<DepthStateGLES*>(FindOrInsertDepthState(*m_State.caches, desc));
}

DeviceStencilState* GfxDeviceGLES::CreateStencilState(const GfxStencilStateDesc& desc)
{
    return const_cast<StencilStateObjectGLES*>(FindOrInsertStencilState(*m_State.caches, desc));
}

DeviceRasterState* GfxDeviceGLES::CreateRasterState(const GfxRasterStateDesc& desc)
{
    return const_cast<RasterStateGLES*>(FindOrInsertRasterState(*m_State.caches, desc));
}

// Finds the state that equals this one except that all its targets have the given write mask. If
// the masks already match, the state itself is returned without a cache lookup.
const BlendStateObjectGLES* GfxDeviceGLES::BlendStateWithMask(const BlendStateObjectGLES* state, uint8_t writeMask)
{
    GfxBlendStateDesc desc = state->desc;
    for (GfxBlendTargetDesc& target : desc.targets)
        target.writeMask = writeMask;
    if (memcmp(&desc, &state->desc, sizeof(desc)) == 0)
        return state;
    return FindOrInsertBlendState(*m_State.caches, desc);
}

void GfxDeviceGLES::SetBlendState(const DeviceBlendState* deviceState)
{
    const BlendStateObjectGLES* state = static_cast<const BlendStateObjectGLES*>(deviceState);
    if (state == nullptr)
        return;
    // The requested setup is read because a change of targets may still be pending and not yet in
    // GL. With a placeholder as first colour target the write masks become 0, so no colour is
    // written.
    if (IsPlaceholder(GetFramebufferManager().GetRequestedSetup().color[0]))
        state = BlendStateWithMask(state, 0);
    else if (state->desc.targets[0].writeMask == 0)
        state = m_State.noColorBlendState;
    ApplyBlendState(state, GetActiveRenderTargetCount());
}

void GfxDeviceGLES::ApplyBlendState(const BlendStateObjectGLES* state, int32_t targetCount)
{
    // The previous state stands for what GL holds, so it must be non-null here. GL blend calls
    // made without updating m_State.blendState would make the comparisons below wrong.
    const BlendStateObjectGLES* previous = m_State.blendState;
    if (state == previous)
        return;
    m_State.blendState = state;
    // The plain GL calls set all draw buffers, the indexed ones a single buffer. Going from
    // separate to shared, targets 1 and up may hold values that comparing target 0 alone would not
    // show, so a switch of form resends masks, factors and equations.
    const bool separateChanged = state->desc.separateTargetBlend != previous->desc.separateTargetBlend;

    if (!state->blendEnabled)
    {
        // With blending off the factors and equations have no effect and are not sent; the colour
        // mask still matters, and target 0's is used for all buffers.
        if (previous->blendEnabled)
            m_Api.Disable(kGLCapBlend);
        if (state->desc.targets[0].writeMask != previous->desc.targets[0].writeMask || separateChanged)
            ColorMask(m_Api, state->desc.targets[0].writeMask);
    }
    else
    {
        if (!previous->blendEnabled)
            m_Api.Enable(kGLCapBlend);
        const bool separate = state->desc.separateTargetBlend != 0;
        // Separate blending sends one entry per target, kept between 1 and kBlendTargetCount: a
        // count of 0 still sends entry 0. Shared blending sends entry 0 alone, through the
        // non-indexed calls.
        const int32_t count = separate ? (targetCount < 1 ? 1 : (targetCount > kBlendTargetCount ? kBlendTargetCount : targetCount)) : 1;
        for (int32_t i = 0; i < count; ++i)
        {
            const BlendTargetGLES& target = state->gl.targets[i];
            const BlendTargetGLES& old = previous->gl.targets[i];
            const uint8_t mask = state->desc.targets[i].writeMask;
            if (mask != previous->desc.targets[i].writeMask || separateChanged)
            {
                if (separate)
                    ColorMaskIndexed(m_Api, GLuint(i), mask);
                else
                    ColorMask(m_Api, mask);
            }
            // A previous state with blending off did not send its factors or equations, so its
            // description says nothing about GL. Turning blending on therefore sends both, even
            // when the two descriptions agree.
            if (!previous->blendEnabled || separateChanged || !SameFactors(target, old))
            {
                if (separate)
                    m_Api.gl.glBlendFuncSeparatei(GLuint(i), target.sourceColor, target.destinationColor, target.sourceAlpha, target.destinationAlpha);
                else
                    m_Api.gl.glBlendFuncSeparate(target.sourceColor, target.destinationColor, target.sourceAlpha, target.destinationAlpha);
            }
            if (previous->blendEnabled && !separateChanged && SameEquations(target, old))
                continue;
            ApplyEquation(m_Api, target, separate ? i : -1);
        }
    }
    if (state->desc.alphaToMask)
        m_Api.Enable(kGLCapSampleAlphaToCoverage);
    else
        m_Api.Disable(kGLCapSampleAlphaToCoverage);
}

void GfxDeviceGLES::ApplyDepthState(const DepthStateGLES* state)
{
    const DepthStateGLES* previous = m_State.depthState;
    if (state == previous)
        return;
    m_State.depthState = state;
    if (state->glCompareFunction != previous->glCompareFunction)
        m_Api.gl.glDepthFunc(state->glCompareFunction);
    if (state->write != previous->write)
        m_Api.gl.glDepthMask(state->write ? GL_TRUE : GL_FALSE);
}

void GfxDeviceGLES::SetDepthState(const DeviceDepthState* deviceState)
{
    const DepthStateGLES* state = static_cast<const DepthStateGLES*>(deviceState);
    if (state == nullptr)
        return;
    // A placeholder in the depth slot makes noDepthState replace whatever state the caller passed.
    if (IsPlaceholder(GetFramebufferManager().GetRequestedSetup().depth))
        state = m_State.noDepthState;
    ApplyDepthState(state);
}

void GfxDeviceGLES::SetStencilState(const DeviceStencilState* deviceState, int stencilRef)
{
    const StencilStateObjectGLES* state = static_cast<const StencilStateObjectGLES*>(deviceState);
    // The reference value is part of the comparison, as GL takes it together with the compare
    // function: the same state with reference 1 instead of 2 must be sent again.
    if (state == nullptr || (state == m_State.stencilState && stencilRef == m_State.stencilRef))
        return;
    m_State.stencilState = state;
    m_State.stencilRef = stencilRef;
    m_Api.SetStencilState(&state->gl, stencilRef);
}

void GfxDeviceGLES::SetRasterState(const DeviceRasterState* deviceState)
{
    const RasterStateGLES* state = deviceState != nullptr ? static_cast<const RasterStateGLES*>(deviceState) : m_State.rasterState;
    if (state == nullptr)
        return;
    if (m_Context.depthBias != 0.0f || m_Context.slopeDepthBias != 0.0f)
    {
        GfxRasterStateDesc desc = state->desc;
        // The sum is made in float and cut to an integer toward zero: a state's 2 plus the
        // context's 0.75 gives 2.75 and is stored as 2. The slope bias is added without that
        // conversion.
        desc.depthBias = int32_t(float(desc.depthBias) + m_Context.depthBias);
        desc.slopeScaledDepthBias = desc.slopeScaledDepthBias + m_Context.slopeDepthBias;
        state = FindOrInsertRasterState(*m_State.caches, desc);
    }
    // The forced mode is laid over the result of the bias step, so both overrides can hold at
    // once.
    if (m_Context.forceCullMode != kNoForcedCull)
    {
        GfxRasterStateDesc desc = state->desc;
        desc.cullMode = m_Context.forceCullMode;
        state = FindOrInsertRasterState(*m_State.caches, desc);
    }
    ApplyRasterState(state);
}

void GfxDeviceGLES::ApplyRasterState(const RasterStateGLES* state)
{
    const RasterStateGLES* previous = m_State.rasterState;
    if (state == previous)
        return;
    m_State.rasterState = state;
    const GfxRasterStateDesc& now = state->desc;
    const GfxRasterStateDesc& old = previous->desc;
    if (now.cullMode != old.cullMode)
        m_Api.SetCullMode(now.cullMode);
    // Depth clamping is the opposite of depth clipping: with depthClip set, geometry beyond the
    // near and far planes is clipped and the clamp is off. Without the depthClamp capability the
    // field is ignored.
    if (GetGraphicsCapsForGLES(nullptr).gl.depthClamp && now.depthClip != old.depthClip)
    {
        if (now.depthClip)
            m_Api.Disable(kGLCapDepthClamp);
        else
            m_Api.Enable(kGLCapDepthClamp);
    }
    // The integer biases are compared as the floats that glPolygonOffset receives: 16777216 and
    // 16777217 become the same float, so going from one to the other sends nothing.
    if (now.slopeScaledDepthBias != old.slopeScaledDepthBias || float(now.depthBias) != float(old.depthBias))
    {
        m_Api.gl.glPolygonOffset(now.slopeScaledDepthBias, float(now.depthBias));
        // Offsetting is on while either bias is non-zero: slope 1 with bias 0 enables it, 0 with 0
        // disables it.
        if (now.slopeScaledDepthBias == 0.0f && now.depthBias == 0)
            m_Api.Disable(kGLCapPolygonOffsetFill);
        else
            m_Api.Enable(kGLCapPolygonOffsetFill);
    }
}

void GfxDeviceGLES::SetSRGBWrite(bool enable)
{
    m_State.sRGBWriteRequested = enable;
    ApplySRGBWrite();
}

void GfxDeviceGLES::ApplySRGBWrite()
{
    const GraphicsCaps& caps = GetGraphicsCapsForGLES(nullptr);
    if (!caps.hasSRGBTextures)
        return;
    const int32_t value = m_State.sRGBWriteRequested ? 1 : 0;
    if (value == m_State.sRGBWriteApplied)
        return;
    if (caps.gl.sRGBWriteControl)
    {
        if (value != 0)
            m_Api.Enable(kGLCapFramebufferSRGB);
        else
            m_Api.Disable(kGLCapFramebufferSRGB);
    }
    // Recorded also when there is no write control and no GL call was made, so the same request
    // returns early next time.
    m_State.sRGBWriteApplied = value;
}

bool GfxDeviceGLES::GetSRGBWrite()
{
    const GraphicsCaps& caps = GetGraphicsCapsForGLES(nullptr);
    return caps.hasSRGBTextures && caps.gl.sRGBWriteControl && m_State.sRGBWriteRequested;
}

void GfxDeviceGLES::SetInvertCulling(bool invert)
{
    if (m_Context.invertCulling == invert)
        return;
    m_Context.invertCulling = invert;
    m_Context.stateDirty = true;
    ApplyFrontFace();
}

void GfxDeviceGLES::SetOddNegativeScale(bool odd)
{
    if (m_State.oddNegativeScale == odd)
        return;
    m_State.oddNegativeScale = odd;
    ApplyFrontFace();
}

void GfxDeviceGLES::SetForceCullMode(int cullMode)
{
    if (m_Context.forceCullMode == cullMode)
        return;
    // SetRasterState reads forceCullMode from the context, so the new mode has to be stored before
    // the current state is sent through it again.
    m_Context.forceCullMode = cullMode;
    m_Context.stateDirty = true;
    SetRasterState(m_State.rasterState);
}

// Only contexts with polygon modes draw outlines; elsewhere the switch stays off.
void GfxDeviceGLES::SetWireframe(bool wire)
{
    if (!GetGraphicsCaps().gl.polygonMode || m_Wireframe == wire)
        return;
    m_Wireframe = wire;
    m_Api.gl.glPolygonMode(GL_FRONT_AND_BACK, wire ? GL_LINE : GL_FILL);
}

bool GfxDeviceGLES::GetWireframe() { return m_Wireframe; }
void GfxDeviceGLES::SetInvertProjectionMatrix(bool) {}

void GfxDeviceGLES::SetViewport(const RectInt& rect)
{
    // This copy answers GetViewport and is set again by SetRenderTargetsImpl after a change of
    // targets.
    m_State.viewport = rect;
    GetFramebufferManager().SetViewport(rect);
}

RectInt GfxDeviceGLES::GetViewport() { return m_State.viewport; }

void GfxDeviceGLES::SetScissorRect(const RectInt& rect)
{
    if (!m_State.scissorEnabled)
    {
        m_Api.Enable(kGLCapScissorTest);
        m_State.scissorEnabled = true;
    }
    m_State.scissorRect = rect;
    GetFramebufferManager().SetScissor(rect);
}

void GfxDeviceGLES::DisableScissor()
{
    if (!m_State.scissorEnabled)
        return;
    m_Api.Disable(kGLCapScissorTest);
    m_State.scissorEnabled = false;
}

bool GfxDeviceGLES::IsScissorEnabled() { return m_State.scissorEnabled; }
RectInt GfxDeviceGLES::GetScissorRect() { return m_State.scissorRect; }

void GfxDeviceGLES::SetTexture(uint32_t name, uint32_t target, int32_t unit, int32_t samplerKey)
{
    if (unit < 0 || unit >= kDeviceTextureUnits)
        return;
    // GL binds textures to the active unit and BindTexture gets no unit number, so the unit has to
    // be made active first. It stays active, so several binds at one unit switch once.
    if (unit != m_State.activeUnit)
    {
        m_Api.ActiveTexture(unit);
        m_State.activeUnit = unit;
    }
    TextureUnitGLES& record = m_State.textureUnits[unit];
    // Key -1 gives sampler 0, which in GL leaves sampling to the texture's own parameters. The key
    // is recorded even without sampler objects, so that BindSampledTexture can find the unit
    // unchanged.
    if (record.samplerKey != samplerKey && GetGraphicsCapsForGLES(nullptr).gl.samplerObjects)
        m_Api.BindSampler(unit, SamplerForKey(samplerKey));
    record.samplerKey = samplerKey;
    // unitsInUse is one past the highest unit in use. Below it the record can show that the
    // texture is already bound; from it upward the bind is sent regardless: with 2 units in use, a
    // bind at unit 5 goes to GL and raises the value to 6.
    if (unit >= m_State.unitsInUse)
        m_State.unitsInUse = unit + 1;
    else if (record.name == int32_t(name) && record.target == target)
        return;
    (void)m_Api.BindTexture(name, target);
    record.name = int32_t(name);
    record.target = target;
}

uint32_t GfxDeviceGLES::SamplerForKey(int32_t samplerKey)
{
    // Keys outside 0 to 511, -1 among them, give 0, GL's name for no sampler object. Within the
    // range, key 228 (binary 11100100) makes filter 0 and wrap modes 1, 2 and 3.
    if (samplerKey < 0 || samplerKey > kMaxSamplerKey)
        return 0;
    uint32_t& sampler = m_State.samplers[samplerKey];
    // Made on first use; the filter and three wrap modes are two bits each of the key.
    if (sampler == 0)
        sampler = m_Api.CreateSampler(samplerKey & 3, (samplerKey >> 2) & 3, (samplerKey >> 4) & 3, (samplerKey >> 6) & 3, 0);
    return sampler;
}

void GfxDeviceGLES::SetTextures(int stage, int count, const GfxTextureBinding* textures)
{
    (void)stage;
    for (int i = 0; i < count; ++i)
    {
        uint32_t name = 0;
        uint32_t target = GL_TEXTURE_2D;
        if (const GLTextureRecord* record = FindGLTextureRecord(textures[i].textureId))
        {
            const int64_t fetchBarrierTime = m_State.barrierTimes[3];
            // A texture written since the last fetch barrier needs another one before it is
            // sampled. The bit is only collected here; no barrier is issued in this loop.
            if (record->writeTime > fetchBarrierTime)
                m_State.pendingBarriers |= GL_TEXTURE_FETCH_BARRIER_BIT;
            name = record->name;
            target = record->target;
        }
        BindSampledTexture(name, target, textures[i].unit, -1);
    }
}

void GfxDeviceGLES::BindSampledTexture(uint32_t name, uint32_t target, int32_t unit, int32_t samplerKey)
{
    if (unit < 0 || unit >= kDeviceTextureUnits)
        return;
    // A draw's texture is most often bound already: the active unit stays where it is then, so
    // that consecutive passes binding the same textures send nothing.
    const TextureUnitGLES& record = m_State.textureUnits[unit];
    if (unit < m_State.unitsInUse && record.name == int32_t(name) && record.target == target && record.samplerKey == samplerKey)
        return;
    SetTexture(name, target, unit, samplerKey);
}

void GfxDeviceGLES::SetTextureParams(TextureID texture, const GfxTextureParams& params)
{
    // Dimensions 2D, 3D, cube, 2D array and cube array.
    static const uint32_t kTargets[] = {GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_2D_ARRAY, GL_TEXTURE_CUBE_MAP_ARRAY};
    const int32_t kFirstDimension = 2;
    // Dimension 2 maps to index 0 (2D) and 6 to index 4 (cube array); others return before a
    // record is made.
    const int32_t index = params.dimension - kFirstDimension;
    if (index < 0 || index >= int32_t(sizeof(kTargets) / sizeof(kTargets[0])))
        return;
    GLTextureRecord& record = GetOrCreateGLTextureRecord(texture);
    if (record.name == 0)
    {
        record.name = m_Api.GenTexture();
        record.target = kTargets[index];
    }
    const int32_t kSkipDecode = 0;
    const int32_t kDecode = 1;
    const int32_t decode = params.colorSpace == 1 ? kDecode : kSkipDecode;
    // Pooled render textures get their sampling reset each time they are handed out, mostly to
    // what they had: only what differs from the texture's last set goes to GL.
    int32_t appliedDecode = 0;
    const GfxTextureParams* applied = FindAppliedSampling(record, appliedDecode);
    if (applied != nullptr && appliedDecode == decode && SameSampling(*applied, params))
        return;
    SetTexture(record.name, record.target, 0, -1);
    m_Api.SetTextureSamplingParams(record.name, record.target, params, decode, applied, appliedDecode);
    // This has to come last: applied was looked up from the record that this call updates, and the
    // call before still needs it to tell what differs.
    RememberAppliedSampling(record, params, decode);
}

// glClear obeys the colour, depth and stencil write masks, so each buffer asked for first gets a
// state that lets it be written. These states go through the usual setters and stay in force, so
// the next state set is compared against them.
void GfxDeviceGLES::ClearWithStates(const float* clearColor, float clearDepth, uint32_t clearStencil, bool color, bool stencil, bool depth)
{
    GLbitfield bits = 0;
    if (color)
    {
        ApplyBlendState(BlendStateWithMask(m_State.blendState, 15), 1);
        bits |= GL_COLOR_BUFFER_BIT;
        if (GetGraphicsCapsForGLES(nullptr).gl.nvCoverageSample)
            bits |= GL_COVERAGE_BUFFER_BIT_NV;
        m_Api.gl.glClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
    }
    if (depth)
    {
        const DepthStateGLES* state = m_State.depthState;
        // Only a state that does not write needs replacing. The substitute keeps the compare
        // function, so ApplyDepthState changes just the depth mask.
        if (!state->write)
        {
            GfxDepthStateDesc writing = GfxDepthStateDesc();
            writing.write = 1;
            writing.compareFunction = state->compareFunction;
            state = FindOrInsertDepthState(*m_State.caches, writing);
        }
        ApplyDepthState(state);
        bits |= GL_DEPTH_BUFFER_BIT;
        // glClearDepthf is the ES form and may be absent on desktop GL, where glClearDepth takes a
        // double.
        if (m_Api.gl.glClearDepthf != nullptr)
            m_Api.gl.glClearDepthf(clearDepth);
        else
            m_Api.gl.glClearDepth(double(clearDepth));
    }
    if (stencil)
    {
        GfxStencilStateDesc desc;
        memcpy(&desc, &m_State.stencilState->gl.source, sizeof(desc));
        // The stencil write mask also limits a clear: with a mask of 15, clearing to 255 would set
        // just the low four bits.
        desc.writeMask = 255;
        SetStencilState(FindOrInsertStencilState(*m_State.caches, desc), m_State.stencilRef);
        bits |= GL_STENCIL_BUFFER_BIT;
        m_Api.gl.glClearStencil(GLint(clearStencil));
    }
    if (bits != 0)
        m_Api.gl.glClear(bits);
}

void GfxDeviceGLES::Clear(uint32_t clearFlags, const float* color, float depth, uint32_t stencil)
{
    GetFramebufferManager().Clear(*this, clearFlags, color, depth, stencil);
}

void GfxDeviceGLES::SetRenderTargetsImpl(const RenderSurfaceSetup& setup)
{
    const uint32_t kForceRebind = 0x10;
    FramebufferManagerGLES& manager = GetFramebufferManager();
    const RenderSurfaceSetup& requested = manager.GetRequestedSetup();
    // Flags are left out of this comparison, so setups that differ only in flags count as the same
    // unless kForceRebind is set.
    const bool same = memcmp(requested.color, setup.color, sizeof(setup.color)) == 0 && requested.depth == setup.depth
                   && requested.colorCount == setup.colorCount && requested.mipLevel == setup.mipLevel
                   && requested.cubemapFace == setup.cubemapFace && requested.depthSlice == setup.depthSlice;
    if (same && (setup.flags & kForceRebind) == 0)
        return;
    (void)manager.SetRenderTargets(setup);
    // The viewport stays across a change of targets: a caller that binds keeping its viewport
    // (a copy into one half of a texture) draws within it, and the others set their own after.
    // Before the first viewport the targets' whole area stands.
    if (m_State.viewport.width > 0 && m_State.viewport.height > 0)
        manager.SetViewport(m_State.viewport);
    // Without the flag the new targets stay pending until ApplyPendingRenderTargets is called, as
    // read-backs and resolves do; with it they are applied at once.
    if ((setup.flags & kForceRebind) != 0)
        manager.ApplyPendingRenderTargets(*this);
}

RenderSurfaceHandle GfxDeviceGLES::GetActiveRenderColorSurface(int index)
{
    if (index < 0 || index >= kMaxColorRenderTargets)
        return nullptr;
    return GetFramebufferManager().GetRequestedSetup().color[index];
}

RenderSurfaceHandle GfxDeviceGLES::GetActiveRenderDepthSurface()
{
    return GetFramebufferManager().GetRequestedSetup().depth;
}

int GfxDeviceGLES::GetActiveRenderTargetCount()
{
    return GetFramebufferManager().GetRequestedSetup().colorCount;
}
