#pragma once
// The process-wide keyword registry: keyword names to indices 0..255, the 32 built-in keywords
// first in a fixed order. Any thread may use it: lookups take no lock, additions are serialised.
#include <cstddef>
#include <cstdint>

enum BuiltinShaderKeyword : int32_t
{
    kKeywordSpot = 0,
    kKeywordDirectional = 1,
    kKeywordDirectionalCookie = 2,
    kKeywordPoint = 3,
    kKeywordPointCookie = 4,
    kKeywordShadowsDepth = 5,
    kKeywordShadowsScreen = 6,
    kKeywordShadowsCube = 7,
    kKeywordShadowsSoft = 8,
    kKeywordShadowsSplitSpheres = 9,
    kKeywordShadowsSingleCascade = 10,
    kKeywordLightmapOn = 11,
    kKeywordDirLightmapCombined = 12,
    kKeywordDynamicLightmapOn = 13,
    kKeywordLightmapShadowMixing = 14,
    kKeywordShadowsShadowmask = 15,
    kKeywordFogLinear = 16,
    kKeywordFogExp = 17,
    kKeywordFogExp2 = 18,
    kKeywordEmission = 19,
    kKeywordVertexLightOn = 20,
    kKeywordSoftParticlesOn = 21,
    kKeywordHDROn = 22,
    kKeywordLODFadePercentage = 23,
    kKeywordLODFadeCrossfade = 24,
    kKeywordInstancingOn = 25,
    kKeywordProceduralInstancingOn = 26,
    kKeywordSinglePassStereo = 27,
    kKeywordETC1ExternalAlpha = 28,
    kKeywordStereoInstancingOn = 29,
    kKeywordStereoMultiviewOn = 30,
    kKeywordEditorVisualization = 31,
    kBuiltinShaderKeywordCount = 32,
};

void InitShaderKeywords();
void CleanupShaderKeywords();

// The keyword's index, registering a new name. With all 256 indices taken a new name is refused:
// the error is logged once per name and the answer is kInvalidShaderKeyword. A new name that the
// object being read may not add (see ShaderRegistryGrowth.h) is refused the same way, unlogged.
int GetOrCreateShaderKeyword(const char* name);
// The same for a name given by its bytes (it ends at the first zero byte among them).
int GetOrCreateShaderKeyword(const char* name, size_t length);
// The keyword's index without registering: kInvalidShaderKeyword for a name never registered.
int FindShaderKeyword(const char* name);
// The registered name of the index, or "" when no keyword has it. Owned by the registry.
const char* GetShaderKeywordName(int index);
int GetShaderKeywordCount();
