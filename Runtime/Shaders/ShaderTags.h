#pragma once
// The process-wide registry of shader tag strings (tag names, tag values and pass names alike),
// compared ASCII case-insensitively, each turned into an int32 id; 0 stands for "no tag". The
// well-known ids and the pass-type table are fixed because they are registered first.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"

enum WellKnownShaderTag : int32_t
{
    kShaderTagInvalid = 0,
    kShaderTagLightMode = 1,
    kShaderTagShadowCaster = 2,
    kShaderTagShadowCollector = 3,
    kShaderTagVertex = 4,
    kShaderTagVertexLM = 5,
    kShaderTagVertexLMRGBM = 6,
    kShaderTagTrue = 7,
    kShaderTagQueue = 8,
    kShaderTagRequireOptions = 9,
    kShaderTagForceNoShadowCasting = 10,
    kShaderTagIgnoreProjector = 11,
    kShaderTagShadowSupport = 12,
    kShaderTagPassFlags = 13,
    kShaderTagRenderType = 14,
    kShaderTagDisableBatching = 15,
    kShaderTagLodFading = 16,
    kShaderTagRenderPipeline = 17,
    kWellKnownShaderTagCount = 18,
};

// Pass types: the light-mode values render loops select passes by. Stored in files: fixed order.
enum ShaderPassType : int32_t
{
    kPassTypeAlways = 0,
    kPassTypeVertex = 1,
    kPassTypeVertexLM = 2,
    kPassTypeVertexLMRGBM = 3,
    kPassTypeForwardBase = 4,
    kPassTypeForwardAdd = 5,
    kPassTypePrepassBase = 6,
    kPassTypePrepassFinal = 7,
    kPassTypeShadowCaster = 8,
    kPassTypeShadowCollector = 9,
    kPassTypeDeferred = 10,
    kPassTypeMeta = 11,
    kPassTypeMotionVectors = 12,
    kPassTypeNeverExecuted = 13,
    kPassTypeCount = 14,
};

// The well-known ids, written once by InitShaderTags.
extern int32_t g_ShaderTagIDs[kWellKnownShaderTagCount];
// Entry i: the tag id of pass type i's light-mode value.
extern int32_t g_PassTypeTagIDs[kPassTypeCount];

void InitShaderTags();
void CleanupShaderTags();

// The id of a tag string, registering it when new; "" gives 0, and so does a new string that the
// object being read may not add (see ShaderRegistryGrowth.h).
int32_t ShaderTagNameToID(const core::string& name);
int32_t ShaderTagNameToID(const char* name);
// What FindShaderTagID answers for a text never registered.
const int32_t kUnknownShaderTag = -1;
// The id of a tag string without registering it: 0 for "", kUnknownShaderTag when never seen.
int32_t FindShaderTagID(const char* name);
// The text as first registered; "" for 0; "<unknown tag>" for an id never handed out.
core::string ShaderTagIDToName(int32_t id);
