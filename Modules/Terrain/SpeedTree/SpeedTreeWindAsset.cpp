/*
 * Ties an asset's wind to the wind manager's list and supplies the names under which wind fields
 * and options are known. AwakeFromLoad lists m_Wind by address and MainThreadCleanup takes it off
 * again, each only when a manager exists. The row and oscillation names come from tables built
 * once, on the first request.
 */
#include "Modules/Terrain/SpeedTree/SpeedTreeWindAsset.h"

#include <cstdio>
#include "Modules/Terrain/SpeedTree/SpeedTreeWindManager.h"
#include "Modules/Terrain/SpeedTree/SpeedTreeWindTransfer.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(SpeedTreeWindAsset, {.persistentTypeID = 228})

namespace
{
// SpeedTreeWindRowStem values index this table, so both must keep the same order; a missing last
// entry would hand snprintf a null string.
const char* const kRowStems[kStemCount] = {
    "m_afGlobalDistance",
    "m_afGlobalDirectionAdherence",
    "m_afDistance",
    "m_afDirectionAdherence",
    "m_afWhip",
    "m_afRippleDistance",
    "m_afTumbleFlip",
    "m_afTumbleTwist",
    "m_afTumbleDirectionAdherence",
    "m_afTwitchThrow",
    "m_afFrondRippleDistance",
};

// The option number is the index, so an entry inserted in the middle would rename all the options
// after it.
const char* const kOptionNames[kWindOptionCount] = {
    "GLOBAL_WIND", "GLOBAL_PRESERVE_SHAPE", "BRANCH_SIMPLE_1", "BRANCH_DIRECTIONAL_1", "BRANCH_DIRECTIONAL_FROND_1",
    "BRANCH_TURBULENCE_1", "BRANCH_WHIP_1", "BRANCH_OSC_COMPLEX_1", "BRANCH_SIMPLE_2", "BRANCH_DIRECTIONAL_2",
    "BRANCH_DIRECTIONAL_FROND_2", "BRANCH_TURBULENCE_2", "BRANCH_WHIP_2", "BRANCH_OSC_COMPLEX_2", "LEAF_RIPPLE_VERTEX_NORMAL_1",
    "LEAF_RIPPLE_COMPUTED_1", "LEAF_TUMBLE_1", "LEAF_TWITCH_1", "LEAF_OCCLUSION_1", "LEAF_RIPPLE_VERTEX_NORMAL_2",
    "LEAF_RIPPLE_COMPUTED_2", "LEAF_TUMBLE_2", "LEAF_TWITCH_2", "LEAF_OCCLUSION_2", "FROND_RIPPLE_ONE_SIDED",
    "FROND_RIPPLE_TWO_SIDED", "FROND_RIPPLE_ADJUST_LIGHTING", "ROLLING",
};

// Transfers may keep a field name past the call, so every built name lives for the process.
struct BuiltFieldNames
{
    // The longest stems have 28 characters and need 31 bytes with the underscore, one digit and
    // the terminator; "Oscillation9_9" needs 15 of its 16.
    char rows[kStemCount][kWindRowSize][40];
    char oscillation[kWindOscillatorCount][kWindRowSize][16];

    BuiltFieldNames()
    {
        for (int stem = 0; stem < kStemCount; ++stem)
            for (int i = 0; i < kWindRowSize; ++i)
                std::snprintf(rows[stem][i], sizeof(rows[stem][i]), "%s_%d", kRowStems[stem], i);
        for (int a = 0; a < kWindOscillatorCount; ++a)
            for (int b = 0; b < kWindRowSize; ++b)
                std::snprintf(oscillation[a][b], sizeof(oscillation[a][b]), "Oscillation%d_%d", a, b);
    }
};

const BuiltFieldNames& FieldNames()
{
    static const BuiltFieldNames names;
    return names;
}
} // namespace

const char* SpeedTreeWindRowFieldName(SpeedTreeWindRowStem stem, int entry) { return FieldNames().rows[stem][entry]; }
const char* SpeedTreeWindOscillationFieldName(int row, int entry) { return FieldNames().oscillation[row][entry]; }
const char* SpeedTreeWindOptionName(int option) { return kOptionNames[option]; }

template<class TransferFunction>
void SpeedTreeWindAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Wind, "m_Wind");
}
IMPLEMENT_TRANSFERS(SpeedTreeWindAsset)

void SpeedTreeWindAsset::MainThreadCleanup()
{
    // The manager holds a plain pointer to m_Wind, so it must let go before this object is
    // destroyed.
    if (SpeedTreeWindManager* manager = GetSpeedTreeWindManagerPtr())
        manager->RemoveWind(m_Wind);
    Super::MainThreadCleanup();
}

void SpeedTreeWindAsset::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Without a manager the wind stays unlisted, and GetLocalWind offers only listed winds as
    // shared ones.
    if (SpeedTreeWindManager* manager = GetSpeedTreeWindManagerPtr())
        manager->AddWind(m_Wind);
}
