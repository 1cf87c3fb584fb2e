#pragma once
// Draws a sorted run of shadow casters through the batch renderer: a new shadow caster pass where
// the material or two-sidedness changes, the forced cull mode off for two-sided casters.
#include <cstdint>

class GfxDevice;
class RenderNodeQueue;
struct ShaderPassContext;
struct ShadowCasterItem;
struct ShadowCasterKey;
struct ShadowCasterPart;

void DrawShadowCasterKeys(GfxDevice& device, ShaderPassContext& context, const RenderNodeQueue& nodes, const ShadowCasterPart* parts,
                          const ShadowCasterItem* items, const ShadowCasterKey* keys, int32_t count, bool dynamicBatching);
