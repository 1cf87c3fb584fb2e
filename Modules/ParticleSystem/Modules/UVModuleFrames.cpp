// Frame positions of the texture sheet animation, one float per particle.
#include <cmath>
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Curves/ParticleRandom.h"
#include "Modules/ParticleSystem/Modules/UVModule.h"

namespace
{
constexpr uint32_t kStartFrameRandomOffset = 0x56B3DBB0u;
constexpr uint32_t kFrameOverTimeRandomOffset = 0x13740583u;
constexpr uint32_t kRandomRowOffset = 0xAF502044u;
// The largest float below 1: renderers multiply by their frame count and index with the result,
// so 1.0 (or NaN) would read one past their tables.
constexpr float kBelowOne = 0.99999994f;

float Frac(float x)
{
    float whole = std::nearbyint(x);
    if (whole > x)
        whole -= 1.0f;
    return x - whole;
}

float ClampPosition(float position)
{
    if (!(position > 0.0f))
        return 0.0f;
    return position < kBelowOne ? position : kBelowOne;
}

struct RowLayout
{
    bool singleRow = false;
    bool randomRow = false;
    int tilesY = 1;
    float rowWidth = 1.0f;
    int fixedRow = 0;
};
} // namespace

int UVSheetRow(float random, int tilesY)
{
    // A random value of exactly 1 would give row tilesY, past the sheet.
    const float scaled = random * float(tilesY);
    if (!(scaled > 0.0f))
        return 0;
    const int row = int(std::floor(scaled < float(tilesY) ? scaled : float(tilesY)));
    return row < tilesY ? row : tilesY - 1;
}

void UVModule::UpdateFrames(const ParticleSystemParticles& particles, float* frames) const
{
    const size_t count = particles.GetCount();
    const size_t padded = (count + 3) & ~size_t(3);
    const uint32_t* seeds = particles.RandomSeeds();
    const float* age = particles.Channel(kParticleAge);

    RowLayout rows;
    rows.singleRow = mode != kUVModeSprites && animationType == kUVAnimationSingleRow;
    if (rows.singleRow)
    {
        const int tx = GetUsableTilesX();
        rows.tilesY = GetUsableTilesY();
        rows.rowWidth = (1.0f / float(rows.tilesY * tx)) * float(tx);
        rows.randomRow = randomRow;
        rows.fixedRow = rowIndex < 0 ? 0 : (rowIndex < rows.tilesY ? rowIndex : rows.tilesY - 1);
    }
    // A non-finite or oversized cycle count from a script reads as 1 like one that loads.
    const float cyclesUsed = std::isfinite(cycles) && cycles >= 1.0f ? cycles : 1.0f;

    for (size_t i = 0; i < count; ++i)
    {
        const float s = startFrame.Evaluate(0.0f, ParticleRandom01(seeds[i], kStartFrameRandomOffset));
        const float f = frameOverTime.Evaluate(age[i] * 0.01f, ParticleRandom01(seeds[i], kFrameOverTimeRandomOffset));
        const float position = Frac(f * cyclesUsed + s);
        if (!rows.singleRow)
        {
            frames[i] = ClampPosition(position);
            continue;
        }
        int row = rows.fixedRow;
        if (rows.randomRow)
        {
            row = UVSheetRow(ParticleRandom01(seeds[i], kRandomRowOffset), rows.tilesY);
        }
        const float rowStart = float(row) * rows.rowWidth;
        frames[i] = ClampPosition(position * ((rows.rowWidth + rowStart) - rowStart) + rowStart);
    }
    for (size_t i = count; i < padded; ++i)
        frames[i] = 0.0f;
}
