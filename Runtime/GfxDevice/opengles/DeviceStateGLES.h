#pragma once
// The GL device's own tracking of what it has set, above the wrapper's mirror: the state objects
// handed out by value, the texture units, the program, viewport and scissor, and the memory
// barriers. Setters compare against it first so that a repeated set costs a comparison.
#include <cstdint>
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/Interface/GfxRenderStateDesc.h"
#include "Runtime/GfxDevice/opengles/GLRenderStates.h"

class GLFunctionsGLES;
class GfxDeviceGLESCore;
class GpuProgram;
class GpuProgramParameters;
class ConstantBuffersGLES;
struct RenderStateCachesGLES;

const int kDeviceTextureUnits = 32;
const int kSamplerKeyCount = 512;
const int kRandomWriteSlots = 8;
const int kMemoryBarrierKinds = 13;

struct TextureUnitGLES
{
    int32_t name;
    int32_t samplerKey;  // -1 or above 511: no sampler object
    uint32_t target;
};

struct DepthStateGLES : DeviceDepthState
{
    uint8_t write = 0;
    uint8_t compareFunction = 0;
    uint16_t glCompareFunction = 0;
};

struct StencilStateObjectGLES : DeviceStencilState
{
    StencilStateGLES gl = StencilStateGLES();
};

struct BlendStateObjectGLES : DeviceBlendState
{
    GfxBlendStateDesc desc = GfxBlendStateDesc();
    BlendStateGLES gl = BlendStateGLES();
    // False only when every target is plain replacement (one, zero, one, zero, add, add).
    bool blendEnabled = false;
};

struct RasterStateGLES : DeviceRasterState
{
    GfxRasterStateDesc desc = GfxRasterStateDesc();
};

struct DeviceStateGLES
{
    // What every draw reads comes first, within two cache lines: the texture units and sampler
    // objects after it span kilobytes that a draw does not touch, and the driver's work between
    // two draws pushes the lines out.
    GLFunctionsGLES* api = nullptr;
    ConstantBuffersGLES* constantBuffers = nullptr;  // the uniform buffers of the bound programs
    const GpuProgram* program = nullptr;
    const GpuProgramParameters* programParams = nullptr;
    const void* builtinLocations = nullptr;
    // What every draw asks of the bound program, copied when it is bound so that a draw does not
    // reach into the program object: the vertex channels it reads, and the input topology of its
    // geometry stage (-1 without one). Fixed for a program's life.
    uint32_t programChannels = 0;
    int32_t programGeometryTopology = -1;
    int32_t randomWriteMaxIndex = -1;
    uint32_t pendingBarriers = 0;
    uint32_t relevantBarriers = 0;
    // Set when the world matrix changes, a program is bound, the element-array buffer binding
    // changes (the wrapper sets it) or the state is invalidated; the next draw uploads the world
    // and inverse-world matrices and clears it.
    bool objectMatricesDirty = false;
    // A resource was stamped as written by the coming GPU operation (barrierClock + 1): that
    // operation's barrier step must move the clock even with nothing pending, or a later barrier
    // would be stamped before the write it follows and be issued again.
    bool writesStamped = false;
    bool oddNegativeScale = false;

    TextureUnitGLES textureUnits[kDeviceTextureUnits] = {};
    int32_t unitsInUse = 0;  // one more than the highest unit bound since the last reset
    int32_t reserved = 0;
    int32_t activeUnit = -1;
    uint32_t samplers[kSamplerKeyCount] = {};  // GL sampler object per sampler key, 0 not made yet
    bool programStateSet = false;
    const DepthStateGLES* depthState = nullptr;
    const StencilStateObjectGLES* stencilState = nullptr;
    const BlendStateObjectGLES* blendState = nullptr;
    const RasterStateGLES* rasterState = nullptr;
    RenderStateCachesGLES* caches = nullptr;
    const DepthStateGLES* noDepthState = nullptr;
    const BlendStateObjectGLES* noColorBlendState = nullptr;
    RectInt viewport;
    RectInt scissorRect;
    int32_t stencilRef = 0;
    bool scissorEnabled = false;
    bool sRGBWriteRequested = false;
    int32_t sRGBWriteApplied = 0;
    int32_t sRGBForcedOff = 0;
    int32_t randomWriteTextures[kRandomWriteSlots] = {};
    int32_t randomWriteBuffers[kRandomWriteSlots] = {};
    int64_t barrierTimes[kMemoryBarrierKinds] = {};
    int64_t barrierClock = 0;
};

// The device state of the GL device last initialised, null before.
extern DeviceStateGLES* CurrentDeviceStateGLES;

// What the wrapper calls when it changed the GL_ELEMENT_ARRAY_BUFFER binding.
inline void NoteElementArrayBindingChanged()
{
    if (CurrentDeviceStateGLES != nullptr)
        CurrentDeviceStateGLES->objectMatricesDirty = true;
}

// The state-object caches: equal descriptions give the same object, which lives as long as the
// caches. Creating one makes no GL call.
RenderStateCachesGLES* CreateRenderStateCaches();
void DestroyRenderStateCaches(RenderStateCachesGLES* caches);
const DepthStateGLES* FindOrInsertDepthState(RenderStateCachesGLES& caches, const GfxDepthStateDesc& desc);
const StencilStateObjectGLES* FindOrInsertStencilState(RenderStateCachesGLES& caches, const GfxStencilStateDesc& desc);
const BlendStateObjectGLES* FindOrInsertBlendState(RenderStateCachesGLES& caches, const GfxBlendStateDesc& desc);
const RasterStateGLES* FindOrInsertRasterState(RenderStateCachesGLES& caches, const GfxRasterStateDesc& desc);

GfxBlendStateDesc DefaultBlendStateDesc();
GfxStencilStateDesc DefaultStencilStateDesc();
GfxRasterStateDesc DefaultRasterStateDesc();

// Texture units and program forgotten, default state objects current; resets the wrapper's
// mirror (and GL) for the context that is current.
void ResetDeviceStateTracking(DeviceStateGLES& state, GfxDeviceGLESCore& device);
void ApplyDefaultDeviceStates(DeviceStateGLES& state, GfxDeviceGLESCore& device);
