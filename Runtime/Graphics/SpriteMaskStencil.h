#pragma once
// The three stencil states through which renderers show only inside sprite masks, only outside
// them, or regardless of them. Masks write 1 or more into the stencil buffer; with reference 1 a
// less-or-equal test passes inside a mask and a greater test outside every mask, and a write mask
// of 0 leaves the masks' values alone. Each renderer kind that supports masking keeps its own
// table of the three, made through the calling thread's device.
#include <cstdint>

class GfxDevice;
struct DeviceStencilState;
struct GfxStencilStateDesc;

enum SpriteMaskInteractionKind : int32_t
{
    kSpriteMaskNone = 0,
    kSpriteMaskVisibleInside = 1,
    kSpriteMaskVisibleOutside = 2,
    kSpriteMaskInteractionCount = 3,
};

// The description of an interaction's state; false (and `desc` untouched) outside 0-2.
bool GetSpriteMaskStencilDesc(int32_t interaction, GfxStencilStateDesc& desc);
// The device's state for the interaction, or null for an interaction outside 0-2.
DeviceStencilState* CreateSpriteMaskStencilState(int32_t interaction);
// Sets the state with stencil reference 1.
void ApplySpriteMaskStencilState(GfxDevice& device, const DeviceStencilState* state);
