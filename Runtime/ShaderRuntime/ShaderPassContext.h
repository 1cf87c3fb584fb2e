#pragma once
// What a pass is applied with besides its material: the enabled keywords, the global properties,
// and whether the pass owns the stencil state and whether rendering runs on worker threads.
#include <cstdint>
#include "Runtime/Shaders/ShaderKeywordSet.h"

class ShaderPropertySheet;

struct ShaderPassContext
{
    int32_t leading = 0;   // part of no key
    ShaderKeywordSet keywords;
    ShaderPropertySheet* properties = nullptr;
    // False while a render loop owns the stencil state: the pass then only hands over its reference.
    bool passSetsStencil = true;
    bool graphicsJobs = false;

    // Copies the word, the keywords, the global values and both flags; this context's sheet must
    // exist when the other has one.
    void CopyFrom(const ShaderPassContext& other);
};

// The engine's own context, with which passes are applied when no other is given: made by
// graphics initialisation once the device exists (before the graphics-initialisation callbacks
// run), destroyed at engine clean-up; null outside that span. Main thread.
void CreateDefaultPassContext();
void DestroyDefaultPassContext();
ShaderPassContext* GetDefaultPassContextPtr();
ShaderPassContext& GetDefaultPassContext();

struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceRasterState;
struct DeviceStencilState;

enum RenderStateOverrideMask : int32_t
{
    kRenderStateOverrideBlend = 1 << 0,
    kRenderStateOverrideRaster = 1 << 1,
    kRenderStateOverrideDepth = 1 << 2,
    kRenderStateOverrideStencil = 1 << 3,   // the state object together with the reference
};

// A render loop's replacement of some of the state objects a pass chose.
struct RenderStateOverride
{
    const DeviceBlendState* blend = nullptr;
    const DeviceDepthState* depth = nullptr;
    const DeviceRasterState* raster = nullptr;
    const DeviceStencilState* stencil = nullptr;
    int32_t stencilRef = 0;
    int32_t mask = 0;

    void Apply(const DeviceBlendState*& blendState, const DeviceDepthState*& depthState, const DeviceRasterState*& rasterState,
               const DeviceStencilState*& stencilState, int32_t& reference) const
    {
        if (mask & kRenderStateOverrideBlend)
            blendState = blend;
        if (mask & kRenderStateOverrideRaster)
            rasterState = raster;
        if (mask & kRenderStateOverrideDepth)
            depthState = depth;
        if (mask & kRenderStateOverrideStencil)
        {
            stencilState = stencil;
            reference = stencilRef;
        }
    }
};
