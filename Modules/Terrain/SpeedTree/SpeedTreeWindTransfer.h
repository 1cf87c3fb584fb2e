/*
 * Walks a wind block field by field for whichever transfer object is passed in, so one walk serves
 * writing, reading and describing the block. SpeedTreeWind::Transfer is the entry; it hands over
 * the parameters, and their nested branch and leaf structures run their own Transfer in turn. The
 * order of the calls is the order of the stored bytes, so moving a line moves a field in the plain
 * stored form.
 */
#pragma once
// The stored form of a wind block, field by field in stored order with no padding or alignment:
// each ten-entry row is ten floats named by the row's stem and the suffixes "_0" to "_9", the
// oscillation rows "Oscillation<a>_<b>", and the option bytes are stored as "bool". Included only
// where the wind asset instantiates its transfers.
#include "Modules/Terrain/SpeedTree/SpeedTreeWind.h"

// The Distance, DirectionAdherence and Whip stems serve both branch levels, and the ripple, tumble
// and throw stems serve both leaf groups. The names do not clash because each level or group is a
// named node of its own.
enum SpeedTreeWindRowStem : int32_t
{
    kStemGlobalDistance,
    kStemGlobalDirectionAdherence,
    kStemDistance,
    kStemDirectionAdherence,
    kStemWhip,
    kStemRippleDistance,
    kStemTumbleFlip,
    kStemTumbleTwist,
    kStemTumbleDirectionAdherence,
    kStemTwitchThrow,
    kStemFrondRippleDistance,
    kStemCount,
};

// Field names that are built from a stem and digits, made once per process.
const char* SpeedTreeWindRowFieldName(SpeedTreeWindRowStem stem, int entry);
// Row 3, entry 7 is named "Oscillation3_7".
const char* SpeedTreeWindOscillationFieldName(int row, int entry);
const char* SpeedTreeWindOptionName(int option);

// Taking the row by reference to an array of kWindRowSize makes the compiler reject a row of
// another length. Each entry becomes a field of its own, so entry 9 of the whip row is
// "m_afWhip_9".
template<class TransferFunction>
void TransferWindRow(TransferFunction& transfer, float (&row)[kWindRowSize], SpeedTreeWindRowStem stem)
{
    for (int i = 0; i < kWindRowSize; ++i)
        transfer.Transfer(row[i], SpeedTreeWindRowFieldName(stem, i));
}

// Three rows and three scalars make 33 floats, the 132 bytes of the struct.
template<class TransferFunction>
void SBranchWindLevel::Transfer(TransferFunction& transfer)
{
    TransferWindRow(transfer, m_afDistance, kStemDistance);
    TransferWindRow(transfer, m_afDirectionAdherence, kStemDirectionAdherence);
    TransferWindRow(transfer, m_afWhip, kStemWhip);
    TRANSFER(m_fTurbulence);
    TRANSFER(m_fTwitch);
    TRANSFER(m_fTwitchFreqScale);
}

// Five rows and six scalars make 56 floats, or 224 bytes; the sharpness follows the rows at byte
// 200.
template<class TransferFunction>
void SWindGroup::Transfer(TransferFunction& transfer)
{
    TransferWindRow(transfer, m_afRippleDistance, kStemRippleDistance);
    TransferWindRow(transfer, m_afTumbleFlip, kStemTumbleFlip);
    TransferWindRow(transfer, m_afTumbleTwist, kStemTumbleTwist);
    TransferWindRow(transfer, m_afTumbleDirectionAdherence, kStemTumbleDirectionAdherence);
    TransferWindRow(transfer, m_afTwitchThrow, kStemTwitchThrow);
    TRANSFER(m_fTwitchSharpness);
    TRANSFER(m_fRollMaxScale);
    TRANSFER(m_fRollMinScale);
    TRANSFER(m_fRollSpeed);
    TRANSFER(m_fRollSeparation);
    TRANSFER(m_fLeewardScalar);
}

template<class TransferFunction>
void SParams::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_fStrengthResponse);
    TRANSFER(m_fDirectionResponse);
    TRANSFER(m_fAnchorOffset);
    TRANSFER(m_fAnchorDistanceScale);
    // The oscillator is the outer index, as in memory: entry [3][7] is the 38th float after the
    // four leading scalars.
    for (int a = 0; a < kWindOscillatorCount; ++a)
        for (int b = 0; b < kWindRowSize; ++b)
            transfer.Transfer(m_afOscillation[a][b], SpeedTreeWindOscillationFieldName(a, b));
    TRANSFER(m_fGlobalHeight);
    TRANSFER(m_fGlobalHeightExponent);
    TransferWindRow(transfer, m_afGlobalDistance, kStemGlobalDistance);
    TransferWindRow(transfer, m_afGlobalDirectionAdherence, kStemGlobalDirectionAdherence);
    // These names lack the "m_" of the members, so they are spelled out instead of using TRANSFER.
    transfer.Transfer(m_BranchLevel1, "BranchLevel1");
    transfer.Transfer(m_BranchLevel2, "BranchLevel2");
    transfer.Transfer(m_LeafGroup1, "LeafGroup1");
    transfer.Transfer(m_LeafGroup2, "LeafGroup2");
    TransferWindRow(transfer, m_afFrondRippleDistance, kStemFrondRippleDistance);
    TRANSFER(m_fFrondRippleTile);
    TRANSFER(m_fFrondRippleLightingScalar);
    TRANSFER(m_fRollingNoiseSize);
    TRANSFER(m_fRollingNoiseTwist);
    TRANSFER(m_fRollingNoiseTurbulence);
    TRANSFER(m_fRollingNoisePeriod);
    TRANSFER(m_fRollingNoiseSpeed);
    TRANSFER(m_fRollingBranchFieldMin);
    TRANSFER(m_fRollingBranchLightingAdjust);
    TRANSFER(m_fRollingBranchVerticalOffset);
    TRANSFER(m_fRollingLeafRippleMin);
    TRANSFER(m_fRollingLeafTumbleMin);
    TRANSFER(m_fGustFrequency);
    TRANSFER(m_fGustStrengthMin);
    TRANSFER(m_fGustStrengthMax);
    TRANSFER(m_fGustDurationMin);
    TRANSFER(m_fGustDurationMax);
    TRANSFER(m_fGustRiseScalar);
    TRANSFER(m_fGustFallScalar);
}

template<class TransferFunction>
void SpeedTreeWind::Transfer(TransferFunction& transfer)
{
    // Only the block is transferred; phases and times of a running wind are not stored.
    transfer.Transfer(m_Block.m_sParams, "m_sParams");
    transfer.Transfer(m_Block.m_afBranchWindAnchor[0], "BranchWindAnchor0");
    transfer.Transfer(m_Block.m_afBranchWindAnchor[1], "BranchWindAnchor1");
    transfer.Transfer(m_Block.m_afBranchWindAnchor[2], "BranchWindAnchor2");
    transfer.Transfer(m_Block.m_fMaxBranchLevel1Length, "m_fMaxBranchLevel1Length");
    // The index fixes both the name and the byte: option 3 lies at 1348 + 3 = 1351 of the block.
    for (int i = 0; i < kWindOptionCount; ++i)
        transfer.TransferWithTypeString(m_Block.m_abOptions[i], SpeedTreeWindOptionName(i), "bool");
}
