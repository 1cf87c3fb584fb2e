#pragma once
// The authored wind of a SpeedTree tree: the parameter block whose field names, order and widths
// are those of the stored assets, with the defaults a newly constructed wind holds. Ten-entry rows
// are sampled by wind strength. Plain data: copied byte for byte.
#include <cstddef>
#include <cstdint>
#include "Runtime/Core/Utilities/SerializeDeclarations.h"

const int kWindRowSize = 10;
const int kWindOscillatorCount = 10;
const int kWindOptionCount = 28;

// The two options the simulation reads; the others are stored, loaded and copied unchanged.
enum SpeedTreeWindOption : int32_t
{
    kWindOptionBranchDirectional1 = 3,
    kWindOptionBranchDirectional2 = 9,
};

struct SBranchWindLevel
{
    float m_afDistance[kWindRowSize] = {};
    float m_afDirectionAdherence[kWindRowSize] = {};
    float m_afWhip[kWindRowSize] = {};
    float m_fTurbulence = 0.3f;
    float m_fTwitch = 0.75f;
    float m_fTwitchFreqScale = 0.3f;

    DECLARE_SERIALIZE_NO_PPTR(SBranchWindLevel)
};

struct SWindGroup
{
    float m_afRippleDistance[kWindRowSize] = {};
    float m_afTumbleFlip[kWindRowSize] = {};
    float m_afTumbleTwist[kWindRowSize] = {};
    float m_afTumbleDirectionAdherence[kWindRowSize] = {};
    float m_afTwitchThrow[kWindRowSize] = {};
    float m_fTwitchSharpness = 20.0f;
    float m_fRollMaxScale = 1.0f;
    float m_fRollMinScale = 1.0f;
    float m_fRollSpeed = 0.3f;
    float m_fRollSeparation = 0.005f;
    float m_fLeewardScalar = 1.0f;

    DECLARE_SERIALIZE_NO_PPTR(SWindGroup)
};

struct SParams
{
    float m_fStrengthResponse = 5.0f;
    float m_fDirectionResponse = 2.5f;
    float m_fAnchorOffset = 0.0f;
    float m_fAnchorDistanceScale = 1.0f;
    // Row k sets the rate of oscillator k, in phase units per second.
    float m_afOscillation[kWindOscillatorCount][kWindRowSize] = {};
    float m_fGlobalHeight = 50.0f;
    float m_fGlobalHeightExponent = 2.0f;
    float m_afGlobalDistance[kWindRowSize] = {};
    float m_afGlobalDirectionAdherence[kWindRowSize] = {};
    SBranchWindLevel m_BranchLevel1;
    SBranchWindLevel m_BranchLevel2;
    SWindGroup m_LeafGroup1;
    SWindGroup m_LeafGroup2;
    float m_afFrondRippleDistance[kWindRowSize] = {};
    float m_fFrondRippleTile = 10.0f;
    float m_fFrondRippleLightingScalar = 1.0f;
    float m_fRollingNoiseSize = 0.005f;
    float m_fRollingNoiseTwist = 9.0f;
    float m_fRollingNoiseTurbulence = 32.0f;
    float m_fRollingNoisePeriod = 0.4f;
    float m_fRollingNoiseSpeed = 0.05f;
    float m_fRollingBranchFieldMin = 0.5f;
    float m_fRollingBranchLightingAdjust = 0.5f;
    float m_fRollingBranchVerticalOffset = -0.5f;
    float m_fRollingLeafRippleMin = 0.5f;
    float m_fRollingLeafTumbleMin = 0.5f;
    float m_fGustFrequency = 0.0f;
    float m_fGustStrengthMin = 0.5f;
    float m_fGustStrengthMax = 1.0f;
    float m_fGustDurationMin = 1.0f;
    float m_fGustDurationMax = 4.0f;
    float m_fGustRiseScalar = 1.0f;
    float m_fGustFallScalar = 1.0f;

    DECLARE_SERIALIZE_NO_PPTR(SParams)
};

// The stored block: parameters, branch anchor, longest level-1 branch, option bytes. An option
// byte counts as on when it is not 0 and is carried as it was read.
struct SpeedTreeWindBlock
{
    SParams m_sParams;
    float m_afBranchWindAnchor[3] = {0.0f, 0.0f, 0.0f};
    float m_fMaxBranchLevel1Length = 0.0f;
    uint8_t m_abOptions[kWindOptionCount] = {};
};

static_assert(sizeof(SBranchWindLevel) == 132);
static_assert(sizeof(SWindGroup) == 224);
static_assert(sizeof(SParams) == 1332);
static_assert(offsetof(SParams, m_fGlobalHeight) == 416);
static_assert(offsetof(SParams, m_BranchLevel1) == 504);
static_assert(offsetof(SParams, m_LeafGroup1) == 768);
static_assert(offsetof(SParams, m_afFrondRippleDistance) == 1216);
static_assert(offsetof(SParams, m_fGustFallScalar) == 1328);
static_assert(offsetof(SpeedTreeWindBlock, m_abOptions) == 1348);
static_assert(sizeof(SpeedTreeWindBlock) == 1376);
