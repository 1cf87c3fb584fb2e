/*
 * Turns a mask interaction into a stencil description, has the current device create a state from
 * it, and binds such a state with the fixed reference that its comparisons rely on. Both faces
 * share one description, and every stencil outcome keeps the stored value.
 */
#include "Runtime/Graphics/SpriteMaskStencil.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/GfxRenderStateDesc.h"

namespace
{
constexpr uint8_t kCompareLessEqual = 4;
constexpr uint8_t kCompareGreater = 5;
constexpr uint8_t kCompareAlways = 8;
constexpr uint8_t kStencilKeep = 0;
constexpr int kMaskStencilReference = 1;
}

bool GetSpriteMaskStencilDesc(int32_t interaction, GfxStencilStateDesc& desc)
{
    if (interaction < kSpriteMaskNone || interaction >= kSpriteMaskInteractionCount)
        return false;
    // The reference is the left operand: a stored 0 fails 1 <= 0 and passes 1 > 0, so it counts as
    // outside, while a stored 2 passes 1 <= 2 and counts as inside.
    const uint8_t compare = interaction == kSpriteMaskNone ? kCompareAlways : (interaction == kSpriteMaskVisibleInside ? kCompareLessEqual : kCompareGreater);
    const GfxStencilFaceDesc face{compare, kStencilKeep, kStencilKeep, kStencilKeep};
    desc.enabled = interaction == kSpriteMaskNone ? 0 : 1;
    desc.readMask = 0xFF;
    desc.writeMask = interaction == kSpriteMaskNone ? 0xFF : 0;
    desc.spare = 0;
    desc.front = face;
    desc.back = face;
    return true;
}

DeviceStencilState* CreateSpriteMaskStencilState(int32_t interaction)
{
    GfxStencilStateDesc desc;
    if (!GetSpriteMaskStencilDesc(interaction, desc))
        return nullptr;
    return GetGfxDevice().CreateStencilState(desc);
}

void ApplySpriteMaskStencilState(GfxDevice& device, const DeviceStencilState* state)
{
    device.SetStencilState(state, kMaskStencilReference);
}
