/*
 * Keeps one object for each distinct depth, stencil, blend and raster description and puts the
 * device's tracked state back to its defaults. A FindOrInsert function looks its description up by
 * bytes and, on a miss, allocates the object, numbers it and fills it from the description.
 * ResetDeviceStateTracking first forgets the texture units, the program and the flags, then calls
 * ApplyDefaultDeviceStates, which resets the wrapper and makes the default objects current. The
 * state's api, caches and noDepthState must be set before either of the two runs.
 */
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include <cstring>
#include <map>
#include "Runtime/GfxDevice/opengles/GLConstants.h"
#include "Runtime/GfxDevice/opengles/GLFunctionsGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESCore.h"
#include "Runtime/Memory/MemoryMacros.h"

DeviceStateGLES* CurrentDeviceStateGLES;

// Descriptions compare by their bytes, so two equal descriptions find the same object.
template<class Desc>
struct StateDescBytesLess
{
    // Only a consistent order is needed, not a meaningful one. Any padding in the description
    // takes part in the comparison too.
    bool operator()(const Desc& a, const Desc& b) const { return memcmp(&a, &b, sizeof(Desc)) < 0; }
};

template<class Desc, class Object>
using StateCache = std::map<Desc, Object*, StateDescBytesLess<Desc>>;

namespace
{
template<class Desc, class Object>
void DeleteObjects(StateCache<Desc, Object>& cache)
{
    // The map holds raw pointers, so clear() alone would free the nodes and leave the objects
    // allocated. Pointers handed out earlier dangle after this.
    for (auto& entry : cache)
        TOVAN_DELETE(entry.second, kMemGfxDevice);
    cache.clear();
}

// Source times one plus destination times zero is the source unchanged, so such a target looks the
// same with blending off. The write mask is not examined here.
bool IsPlainReplacement(const BlendTargetGLES& target)
{
    return target.sourceColor == GL_ONE && target.destinationColor == GL_ZERO && target.sourceAlpha == GL_ONE
        && target.destinationAlpha == GL_ZERO && target.colorOperation == GL_FUNC_ADD && target.alphaOperation == GL_FUNC_ADD;
}
}

struct RenderStateCachesGLES
{
    StateCache<GfxDepthStateDesc, DepthStateGLES> depth;
    StateCache<GfxStencilStateDesc, StencilStateObjectGLES> stencil;
    StateCache<GfxBlendStateDesc, BlendStateObjectGLES> blend;
    StateCache<GfxRasterStateDesc, RasterStateGLES> raster;
    // Shared by the four kinds: if a depth state is made first it gets 1, and a blend state made
    // next gets 2.
    uint32_t nextId = 1;
};

RenderStateCachesGLES* CreateRenderStateCaches()
{
    return TOVAN_NEW(RenderStateCachesGLES, kMemGfxDevice)();
}

void DestroyRenderStateCaches(RenderStateCachesGLES* caches)
{
    if (caches == nullptr)
        return;
    DeleteObjects(caches->depth);
    DeleteObjects(caches->stencil);
    DeleteObjects(caches->blend);
    DeleteObjects(caches->raster);
    TOVAN_DELETE(caches, kMemGfxDevice);
}

const DepthStateGLES* FindOrInsertDepthState(RenderStateCachesGLES& caches, const GfxDepthStateDesc& desc)
{
    // operator[] inserts a null pointer for a new description, so null means not made yet. The
    // reference writes the new object straight into the map; the other three functions do the
    // same.
    DepthStateGLES*& object = caches.depth[desc];
    if (object == nullptr)
    {
        object = TOVAN_NEW(DepthStateGLES, kMemGfxDevice)();
        object->id = caches.nextId++;
        object->write = desc.write;
        object->compareFunction = desc.compareFunction;
        object->glCompareFunction = uint16_t(GetGLCompareFunction(desc.compareFunction));
    }
    return object;
}

const StencilStateObjectGLES* FindOrInsertStencilState(RenderStateCachesGLES& caches, const GfxStencilStateDesc& desc)
{
    StencilStateObjectGLES*& object = caches.stencil[desc];
    if (object == nullptr)
    {
        object = TOVAN_NEW(StencilStateObjectGLES, kMemGfxDevice)();
        object->id = caches.nextId++;
        EngineStencilState engine;
        static_assert(sizeof(engine) == sizeof(desc), "the engine stencil state is the description");
        // The bytes are copied as they are and the assertion compares only the sizes, so both
        // types must keep their fields in the same order.
        memcpy(&engine, &desc, sizeof(desc));
        TranslateStencilState(object->gl, engine);
    }
    return object;
}

const BlendStateObjectGLES* FindOrInsertBlendState(RenderStateCachesGLES& caches, const GfxBlendStateDesc& desc)
{
    BlendStateObjectGLES*& object = caches.blend[desc];
    if (object == nullptr)
    {
        object = TOVAN_NEW(BlendStateObjectGLES, kMemGfxDevice)();
        object->id = caches.nextId++;
        object->desc = desc;
        EngineBlendState engine;
        static_assert(sizeof(engine) == sizeof(desc), "the engine blend state is the description");
        memcpy(&engine, &desc, sizeof(desc));
        TranslateBlendState(object->gl, engine);
        // Raised by the first target that is not plain replacement. The test reads translated GL
        // values, so TranslateBlendState has to run before it.
        object->blendEnabled = false;
        for (const BlendTargetGLES& target : object->gl.targets)
        {
            if (!IsPlainReplacement(target))
                object->blendEnabled = true;
        }
    }
    return object;
}

const RasterStateGLES* FindOrInsertRasterState(RenderStateCachesGLES& caches, const GfxRasterStateDesc& desc)
{
    RasterStateGLES*& object = caches.raster[desc];
    if (object == nullptr)
    {
        object = TOVAN_NEW(RasterStateGLES, kMemGfxDevice)();
        object->id = caches.nextId++;
        object->desc = desc;
    }
    return object;
}

GfxBlendStateDesc DefaultBlendStateDesc()
{
    GfxBlendStateDesc desc;
    // Zeroing the whole description gives padding bytes a fixed value as well; otherwise two
    // default descriptions could compare unequal and each get its own object.
    memset(&desc, 0, sizeof(desc));
    for (GfxBlendTargetDesc& target : desc.targets)
    {
        target.writeMask = 15;
        target.sourceColor = 1;
        target.sourceAlpha = 1;
    }
    return desc;
}

GfxStencilStateDesc DefaultStencilStateDesc()
{
    GfxStencilStateDesc desc;
    memset(&desc, 0, sizeof(desc));
    desc.readMask = 255;
    desc.writeMask = 255;
    desc.front.compareFunction = 8;
    desc.back.compareFunction = 8;
    return desc;
}

GfxRasterStateDesc DefaultRasterStateDesc()
{
    GfxRasterStateDesc desc;
    memset(&desc, 0, sizeof(desc));
    desc.cullMode = kGLCullBack;
    desc.depthClip = 1;
    return desc;
}

void ResetDeviceStateTracking(DeviceStateGLES& state, GfxDeviceGLESCore& device)
{
    // No real binding has these values. Setters compare with the tracked state first, so a value
    // left from before would make them skip a set that GL no longer holds.
    for (TextureUnitGLES& unit : state.textureUnits)
        unit = TextureUnitGLES{-1, -1, 0};
    state.activeUnit = -1;
    state.unitsInUse = 0;
    state.reserved = 0;
    state.program = nullptr;
    state.programParams = nullptr;
    state.programChannels = 0;
    state.programGeometryTopology = -1;
    state.stencilRef = -1;
    state.oddNegativeScale = false;
    state.sRGBWriteRequested = false;
    // -1 is neither off nor on, so whichever value is wanted next differs from the tracked one.
    state.sRGBWriteApplied = -1;
    state.sRGBForcedOff = -1;
    ApplyDefaultDeviceStates(state, device);
}

void ApplyDefaultDeviceStates(DeviceStateGLES& state, GfxDeviceGLESCore& device)
{
    // The wrapper's reset sets GL to exactly these defaults; only the tracked pointers change here.
    state.api->Reset(device);
    // The reset set the stencil state by hand: make the next stencil state reach GL.
    state.api->state.stencilState = nullptr;
    RenderStateCachesGLES& caches = *state.caches;
    state.depthState = state.noDepthState;
    // The first call creates the default objects and later calls find the same ones, so repeated
    // resets allocate nothing here.
    state.blendState = FindOrInsertBlendState(caches, DefaultBlendStateDesc());
    state.stencilState = FindOrInsertStencilState(caches, DefaultStencilStateDesc());
    state.rasterState = FindOrInsertRasterState(caches, DefaultRasterStateDesc());
    state.scissorEnabled = false;
}
