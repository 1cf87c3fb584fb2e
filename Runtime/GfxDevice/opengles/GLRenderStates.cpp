/*
 * Translates engine blend and stencil codes into GL enums through tables indexed by the code. A
 * translated state holds a byte copy of its engine source next to the GL values, and blend targets
 * also get flags and a test for plain replacement. Apart from that, a small glBindBuffer wrapper
 * keeps the real entry point and the last array buffer in file-level variables, so it has to be
 * installed before its first call.
 */
#include "Runtime/GfxDevice/opengles/GLRenderStates.h"
#include <cstring>
#include "Runtime/GfxDevice/opengles/GLConstants.h"

namespace
{
const uint16_t kBlendFactors[] = {
    GL_ZERO, GL_ONE, GL_DST_COLOR, GL_SRC_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA,
    GL_ONE_MINUS_SRC_COLOR, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE, GL_ONE_MINUS_SRC_ALPHA,
};

// These three are positions in kBlendOperations; inserting or moving an entry there means changing
// them too, or OperationFlags marks the wrong operations.
const uint32_t kFirstMinMaxOperation = 3;
const uint32_t kLastMinMaxOperation = 4;
const uint32_t kFirstAdvancedOperation = 21;
// The position is the engine's operation code: 0 to 4 are the basic equations, 5 to 20 the logic
// operations, 21 to 35 the advanced equations. Sixteen bits are enough for each of these enums.
const uint16_t kBlendOperations[] = {
    GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX,
    // Logic operations.
    GL_CLEAR, GL_SET, GL_COPY, GL_COPY_INVERTED, GL_NOOP, GL_INVERT, GL_AND, GL_NAND, GL_OR, GL_NOR,
    GL_XOR, GL_EQUIV, GL_AND_REVERSE, GL_AND_INVERTED, GL_OR_REVERSE, GL_OR_INVERTED,
    // Advanced blend equations.
    GL_MULTIPLY_KHR, GL_SCREEN_KHR, GL_OVERLAY_KHR, GL_DARKEN_KHR, GL_LIGHTEN_KHR, GL_COLORDODGE_KHR,
    GL_COLORBURN_KHR, GL_HARDLIGHT_KHR, GL_SOFTLIGHT_KHR, GL_DIFFERENCE_KHR, GL_EXCLUSION_KHR,
    GL_HSL_HUE_KHR, GL_HSL_SATURATION_KHR, GL_HSL_COLOR_KHR, GL_HSL_LUMINOSITY_KHR,
};

// Index 0 is the engine's "test off", which GL expresses as always passing.
const uint16_t kCompareFunctions[] = {
    GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS,
};

const uint16_t kStencilOperations[] = {
    GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP,
};

// Count is deduced from the array argument, so a table can grow without a separate bound to
// update.
template<size_t Count>
uint32_t Lookup(const uint16_t (&table)[Count], uint32_t index)
{
    return index < Count ? table[index] : table[0];
}

// Works on the engine code, not the GL enum: 4 (GL_MAX) gives the min/max flag, 21
// (GL_MULTIPLY_KHR) the advanced flag, 7 (GL_COPY) none. The upper bound keeps a code such as 40
// unflagged, in line with Lookup, which turns it into GL_FUNC_ADD.
uint16_t OperationFlags(uint32_t operation)
{
    uint16_t flags = 0;
    if (operation >= kFirstMinMaxOperation && operation <= kLastMinMaxOperation)
        flags |= kBlendTargetMinMax;
    if (operation >= kFirstAdvancedOperation && operation < sizeof(kBlendOperations) / sizeof(kBlendOperations[0]))
        flags |= kBlendTargetAdvanced;
    return flags;
}

// Compares translated values, so an out-of-range operation that fell back to GL_FUNC_ADD counts as
// add here.
bool IsPlainReplacement(const BlendTargetGLES& target)
{
    return target.sourceColor == GL_ONE && target.destinationColor == GL_ZERO
        && target.sourceAlpha == GL_ONE && target.destinationAlpha == GL_ZERO
        && target.colorOperation == GL_FUNC_ADD && target.alphaOperation == GL_FUNC_ADD;
}

StencilFaceGLES TranslateStencilFace(const EngineStencilFace& face)
{
    return StencilFaceGLES{
        uint16_t(GetGLCompareFunction(face.compareFunction)),
        uint16_t(GetGLStencilOperation(face.passOperation)),
        uint16_t(GetGLStencilOperation(face.failOperation)),
        uint16_t(GetGLStencilOperation(face.depthFailOperation)),
    };
}

GLBindBufferFunction s_RealBindBuffer;
uint32_t s_LastArrayBuffer;
}

const char* const GLObjectKindNames[kGLObjectKindCount] = {
    "Buffer", "Shader", "Program", "Vertex array", "Query", "Transform feedback", "Sampler", "Texture", "Renderbuffer", "Framebuffer",
};

uint32_t GetGLBlendFactor(uint32_t engineFactor) { return Lookup(kBlendFactors, engineFactor); }
uint32_t GetGLBlendOperation(uint32_t engineOperation) { return Lookup(kBlendOperations, engineOperation); }
uint32_t GetGLCompareFunction(uint32_t engineFunction) { return Lookup(kCompareFunctions, engineFunction); }
uint32_t GetGLStencilOperation(uint32_t engineOperation) { return Lookup(kStencilOperations, engineOperation); }

void TranslateBlendState(BlendStateGLES& output, const EngineBlendState& state)
{
    memcpy(&output.source, &state, sizeof(state));
    // This assignment also clears whatever the output held before; the loop below can only raise
    // the flag, so one differing target out of eight is enough.
    output.notDefault = state.trailingWord != 0;
    for (int i = 0; i < kBlendTargetCount; ++i)
    {
        const EngineBlendTarget& in = state.targets[i];
        BlendTargetGLES& out = output.targets[i];
        out.sourceColor = uint16_t(GetGLBlendFactor(in.sourceColor));
        out.destinationColor = uint16_t(GetGLBlendFactor(in.destinationColor));
        out.sourceAlpha = uint16_t(GetGLBlendFactor(in.sourceAlpha));
        out.destinationAlpha = uint16_t(GetGLBlendFactor(in.destinationAlpha));
        out.colorOperation = uint16_t(GetGLBlendOperation(in.colorOperation));
        out.alphaOperation = uint16_t(GetGLBlendOperation(in.alphaOperation));
        // Color and alpha operations share one flag word: min for color with an advanced equation
        // for alpha sets both bits.
        out.flags = OperationFlags(in.colorOperation) | OperationFlags(in.alphaOperation);
        if (!IsPlainReplacement(out))
            output.notDefault = true;
    }
}

void TranslateStencilState(StencilStateGLES& output, const EngineStencilState& state)
{
    memcpy(&output.source, &state, sizeof(state));
    output.front = TranslateStencilFace(state.front);
    output.back = TranslateStencilFace(state.back);
}

void InstallBindBufferRestoringArrayBuffer(GLBindBufferFunction realBindBuffer)
{
    s_RealBindBuffer = realBindBuffer;
    // The remembered binding starts at 0, so an element array bind before any array buffer bind
    // restores "no buffer".
    s_LastArrayBuffer = 0;
}

void BindBufferRestoringArrayBuffer(uint32_t target, uint32_t buffer)
{
    // Example: array buffer 7, then element array buffer 9, sends (array, 7), (element, 9),
    // (array, 7). Array binds made directly through the real entry are not remembered, so a later
    // element bind would replace them with the older buffer.
    s_RealBindBuffer(target, buffer);
    if (target == GL_ELEMENT_ARRAY_BUFFER)
        s_RealBindBuffer(GL_ARRAY_BUFFER, s_LastArrayBuffer);
    else if (target == GL_ARRAY_BUFFER)
        s_LastArrayBuffer = buffer;
}
