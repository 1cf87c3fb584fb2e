#pragma once
// Engine blend and stencil states turned into GL enums once, when the device makes its state
// objects; the translated objects never change afterwards.
#include <cstdint>

const int kBlendTargetCount = 8;

// One render target of the engine blend state.
struct EngineBlendTarget
{
    uint8_t writeMask;
    uint8_t sourceColor;
    uint8_t destinationColor;
    uint8_t sourceAlpha;
    uint8_t destinationAlpha;
    uint8_t colorOperation;
    uint8_t alphaOperation;
    uint8_t spare;
};

struct EngineBlendState
{
    EngineBlendTarget targets[kBlendTargetCount];
    uint32_t trailingWord;  // non-zero switches on state beyond the per-target blending
};
static_assert(sizeof(EngineBlendState) == 68, "the engine blend state is 64 target bytes and a word");

// Flag bits of a translated blend target.
enum BlendTargetFlagsGLES : uint16_t
{
    kBlendTargetMinMax = 1u << 0,    // an operation is min or max
    kBlendTargetAdvanced = 1u << 1,  // an operation is an advanced blend equation
};

struct BlendTargetGLES
{
    uint16_t sourceColor;
    uint16_t destinationColor;
    uint16_t sourceAlpha;
    uint16_t destinationAlpha;
    uint16_t colorOperation;
    uint16_t alphaOperation;
    uint16_t flags;
};

struct BlendStateGLES
{
    EngineBlendState source;
    BlendTargetGLES targets[kBlendTargetCount];
    // Set when the trailing word is non-zero or a target differs from plain replacement
    // (one, zero, one, zero, add, add).
    bool notDefault;
};

struct EngineStencilFace
{
    uint8_t compareFunction;
    uint8_t passOperation;
    uint8_t failOperation;
    uint8_t depthFailOperation;
};

struct EngineStencilState
{
    uint8_t enabled;
    uint8_t readMask;
    uint8_t writeMask;
    uint8_t spare;
    EngineStencilFace front;
    EngineStencilFace back;
};
static_assert(sizeof(EngineStencilState) == 12, "the engine stencil state is twelve bytes");

struct StencilFaceGLES
{
    uint16_t compareFunction;
    uint16_t passOperation;
    uint16_t failOperation;
    uint16_t depthFailOperation;
};

struct StencilStateGLES
{
    EngineStencilState source;
    StencilFaceGLES front;
    StencilFaceGLES back;
};

void TranslateBlendState(BlendStateGLES& output, const EngineBlendState& state);
void TranslateStencilState(StencilStateGLES& output, const EngineStencilState& state);

// Engine codes to GL enums. An index outside a table gives the table's first entry, so a bad
// state from data can never read past it.
uint32_t GetGLBlendFactor(uint32_t engineFactor);
uint32_t GetGLBlendOperation(uint32_t engineOperation);
uint32_t GetGLCompareFunction(uint32_t engineFunction);
uint32_t GetGLStencilOperation(uint32_t engineOperation);

const int kGLObjectKindCount = 10;
// "Buffer", "Shader", ... "Framebuffer" by GL object kind (0 buffer ... 9 framebuffer).
extern const char* const GLObjectKindNames[kGLObjectKindCount];

typedef void (*GLBindBufferFunction)(uint32_t target, uint32_t buffer);
// A glBindBuffer for drivers that lose the array-buffer binding when an element array buffer is
// bound: binds, then restores the array buffer last bound through it. Install with the real
// entry; process-wide.
void InstallBindBufferRestoringArrayBuffer(GLBindBufferFunction realBindBuffer);
void BindBufferRestoringArrayBuffer(uint32_t target, uint32_t buffer);
