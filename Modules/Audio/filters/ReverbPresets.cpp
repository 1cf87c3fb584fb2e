/*
 * Keeps the reverb environments in a table built at compile time and hands out rows by index. Row
 * takes the columns that differ between environments and fills in the ones they share, and
 * FindReverbPreset is the bounds-checked way in. The table is constant, so callers share its rows
 * and have nothing to free.
 */
#include "Modules/Audio/filters/ReverbPresets.h"

namespace
{
// Rows 1 to 26 carry the environment numbers 0 to 25; row 0 is the reverb switched off.
constexpr ReverbPreset Row(int32_t environment, float environmentDiffusion, int32_t room, int32_t roomHF, float decayTime, float decayHFRatio,
    int32_t reflections, float reflectionsDelay, int32_t reverb, float reverbDelay, float diffusion, float density, uint32_t flags,
    float modulationTime = 0.25f, float modulationDepth = 0.0f)
{
    // The initialiser goes by position and must follow the member order of ReverbPreset, which
    // differs from the argument order: diffusion and density come after the two references here.
    // Shared by every row are instance 0, roomLF 0, decayLFRatio 1, and references of 5000 and
    // 250. The modulation pair falls back to 0.25 and 0, which only environments 22 and 24
    // replace.
    return ReverbPreset{0, environment, environmentDiffusion, room, roomHF, 0, decayTime, decayHFRatio, 1.0f, reflections, reflectionsDelay, reverb,
        reverbDelay, modulationTime, modulationDepth, 5000.0f, 250.0f, diffusion, density, flags};
}

// The index is the environment number plus one, so index 4 yields environment 3 with a density of
// 60. Selected presets are kept as bare indices, so inserting or reordering rows would change what
// an existing index means. A row beyond kReverbPresetCount fails to compile, while a missing one
// would leave a zero-filled entry at the end.
constexpr ReverbPreset kPresets[kReverbPresetCount] = {
    Row(-1, 1.0f, -10000, -10000, 1.0f, 1.0f, -2602, 0.007f, 200, 0.011f, 0.0f, 0.0f, 0x33F),
    Row(0, 1.0f, -1000, -100, 1.49f, 0.83f, -2602, 0.007f, 200, 0.011f, 100.0f, 100.0f, 0x3F),
    Row(1, 1.0f, -1000, -6000, 0.17f, 0.1f, -1204, 0.001f, 207, 0.002f, 100.0f, 100.0f, 0x3F),
    Row(2, 1.0f, -1000, -454, 0.4f, 0.83f, -1646, 0.002f, 53, 0.003f, 100.0f, 100.0f, 0x3F),
    Row(3, 1.0f, -1000, -1200, 1.49f, 0.54f, -370, 0.007f, 1030, 0.011f, 100.0f, 60.0f, 0x3F),
    Row(4, 1.0f, -1000, -6000, 0.5f, 0.1f, -1376, 0.003f, -1104, 0.004f, 100.0f, 100.0f, 0x3F),
    Row(5, 1.0f, -1000, -300, 2.31f, 0.64f, -711, 0.012f, 83, 0.017f, 100.0f, 100.0f, 0x3F),
    Row(6, 1.0f, -1000, -476, 4.32f, 0.59f, -789, 0.02f, -289, 0.03f, 100.0f, 100.0f, 0x3F),
    Row(7, 1.0f, -1000, -500, 3.92f, 0.7f, -1230, 0.02f, -2, 0.029f, 100.0f, 100.0f, 0x3F),
    Row(8, 1.0f, -1000, 0, 2.91f, 1.3f, -602, 0.015f, -302, 0.022f, 100.0f, 100.0f, 0x1F),
    Row(9, 1.0f, -1000, -698, 7.24f, 0.33f, -1166, 0.02f, 16, 0.03f, 100.0f, 100.0f, 0x3F),
    Row(10, 1.0f, -1000, -1000, 10.05f, 0.23f, -602, 0.02f, 198, 0.03f, 100.0f, 100.0f, 0x3F),
    Row(11, 1.0f, -1000, -4000, 0.3f, 0.1f, -1831, 0.002f, -1630, 0.03f, 100.0f, 100.0f, 0x3F),
    Row(12, 1.0f, -1000, -300, 1.49f, 0.59f, -1219, 0.007f, 441, 0.011f, 100.0f, 100.0f, 0x3F),
    Row(13, 1.0f, -1000, -237, 2.7f, 0.79f, -1214, 0.013f, 395, 0.02f, 100.0f, 100.0f, 0x3F),
    Row(14, 0.3f, -1000, -270, 1.49f, 0.86f, -1204, 0.007f, -4, 0.011f, 100.0f, 100.0f, 0x3F),
    Row(15, 0.3f, -1000, -3300, 1.49f, 0.54f, -2560, 0.162f, -229, 0.088f, 79.0f, 100.0f, 0x3F),
    Row(16, 0.5f, -1000, -800, 1.49f, 0.67f, -2273, 0.007f, -1691, 0.011f, 50.0f, 100.0f, 0x3F),
    Row(17, 0.27f, -1000, -2500, 1.49f, 0.21f, -2780, 0.3f, -1434, 0.1f, 27.0f, 100.0f, 0x1F),
    Row(18, 1.0f, -1000, -1000, 1.49f, 0.83f, -10000, 0.061f, 500, 0.025f, 100.0f, 100.0f, 0x3F),
    Row(19, 0.21f, -1000, -2000, 1.49f, 0.5f, -2466, 0.179f, -1926, 0.1f, 21.0f, 100.0f, 0x3F),
    Row(20, 1.0f, -1000, 0, 1.65f, 1.5f, -1363, 0.008f, -1153, 0.012f, 100.0f, 100.0f, 0x1F),
    Row(21, 0.8f, -1000, -1000, 2.81f, 0.14f, 429, 0.014f, 1023, 0.021f, 80.0f, 60.0f, 0x3F),
    Row(22, 1.0f, -1000, -4000, 1.49f, 0.1f, -449, 0.007f, 1700, 0.011f, 100.0f, 100.0f, 0x3F, 1.18f, 0.348f),
    Row(23, 0.5f, -1000, 0, 8.39f, 1.39f, -115, 0.002f, 985, 0.03f, 100.0f, 100.0f, 0x1F),
    Row(24, 0.6f, -1000, -400, 17.23f, 0.56f, -1713, 0.02f, -613, 0.03f, 100.0f, 100.0f, 0x1F, 0.25f, 0.31f),
    Row(25, 0.5f, -1000, -151, 7.56f, 0.91f, -626, 0.02f, 774, 0.03f, 100.0f, 100.0f, 0x1F),
};
} // namespace

const ReverbPreset* FindReverbPreset(int32_t index)
{
    // Index 26 gives the last row; 27 and -1 both give null, which the reverb filter takes as
    // "leave the fields alone".
    return index >= 0 && index < kReverbPresetCount ? &kPresets[index] : nullptr;
}
