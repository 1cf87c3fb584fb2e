// Which level of every group a camera shows, and how far a blend between two neighbouring levels
// has come. Distance bands and percentage fades follow the distance; timed blends carry the
// camera's previous mask and fade from one evaluation to the next.
#include <cmath>
#include <cstring>
#include "Runtime/Graphics/LOD/LODGroupManager.h"

namespace
{
float WordAsFloat(uint32_t word)
{
    float value;
    std::memcpy(&value, &word, sizeof(value));
    return value;
}

bool IsAnimated(uint32_t word)
{
    // Ignoring bit 1 matches both animated sentinels, 0x80000001 and 0x80000003, but not the
    // percentage one, 0x80000000.
    return (word & ~2u) == kLODFadeAnimated;
}

// The last level fades out towards nothing before the group is culled.
void SelectCulled(const LODGroupRecord& record, uint8_t& mask, float& fade, float fadeStep)
{
    const uint32_t count = record.lodCount < uint32_t(kMaximumLODLevels) ? record.lodCount : uint32_t(kMaximumLODLevels);
    // With eight levels the mask byte has no bit left for "culled", so such a group vanishes at
    // once, as does one whose last level is not animated.
    if (count == 0 || count > 7 || !IsAnimated(record.fadeWords[count - 1]))
    {
        mask = 0;
        fade = 0.0f;
        return;
    }
    // Culled is the bit just past the last level: three levels give 8, with 4 as the last. Leaving
    // that bit set instead of 0 lets AdvanceAnimatedCrossFade recognise a group coming back into
    // range and fade it in.
    const uint8_t culled = uint8_t(1u << count);
    const uint8_t last = uint8_t(culled >> 1);
    if (fadeStep <= 0.0f)
    {
        mask = culled;
        fade = 0.0f;
    }
    else if (mask == last)
    {
        mask = culled | last;
        fade = 1.0f;
    }
    else if (mask == (culled | last))
    {
        fade -= fadeStep;
        if (fade <= 0.0f)
        {
            mask = culled;
            fade = 0.0f;
        }
    }
    else
    {
        // The camera was not showing the last level, so there is nothing to fade out from.
        mask = culled;
        fade = 0.0f;
    }
}
}

// Moves a timed blend one step towards levelBit, judging from the previous mask where it stands.
// In a pair, fade is the finer level's share: it falls from 1 when the finer level is leaving and
// rises from 0 when the coarser one is. False means no blend applies and the caller shows the
// level alone.
bool AdvanceAnimatedCrossFade(uint32_t fadeWord, uint8_t levelBit, uint8_t& mask, float& fade, float fadeStep)
{
    if (fadeStep <= 0.0f)
        return false;
    if ((fadeWord & 2u) != 0)
    {
        const uint8_t finer = uint8_t(levelBit >> 1);
        if (mask == finer)
        {
            mask = levelBit | finer;
            fade = 1.0f;
            return true;
        }
        if (mask == (levelBit | finer))
        {
            // With a step of 0.25 the fade runs 1, 0.75, 0.5, 0.25, and the next evaluation leaves
            // the level alone.
            fade -= fadeStep;
            if (fade <= 0.0f)
            {
                mask = levelBit;
                fade = 0.0f;
            }
            return true;
        }
    }
    // Level 7 has no coarser bit; the shift would fall out of the byte.
    if (levelBit == 128)
        return false;
    const uint8_t coarser = uint8_t(levelBit << 1);
    if (mask == coarser)
    {
        mask = levelBit | coarser;
        fade = 0.0f;
        return true;
    }
    if (mask == (levelBit | coarser))
    {
        // Also reached when the camera turns back halfway through a blend: the pair is the same,
        // so the fade climbs from its present value without a jump.
        fade += fadeStep;
        if (fade >= 1.0f)
        {
            mask = levelBit;
            fade = 0.0f;
        }
        return true;
    }
    return false;
}

void SelectLOD(const LODGroupRecord& record, uint32_t startLevel, uint8_t startBit, uint8_t& mask, float& fade, float distance, float fadeStep)
{
    const uint32_t count = record.lodCount < uint32_t(kMaximumLODLevels) ? record.lodCount : uint32_t(kMaximumLODLevels);
    // A not-a-number distance counts as inside the cull distance.
    if (startLevel < count && !(distance >= record.cullDistance))
    {
        {
            uint32_t level = startLevel;
            uint32_t bit = startBit;
            // The comparison is negated so that a not-a-number distance walks past each level and
            // ends with mask 0.
            while (!(distance < record.lodDistances[level]))
            {
                ++level;
                bit <<= 1;
                if (level >= count)
                {
                    mask = 0;
                    fade = 0.0f;
                    return;
                }
            }
            const uint32_t word = record.fadeWords[level];
            const float end = record.lodDistances[level];
            const uint8_t levelBit = uint8_t(bit);
            if (word != kLODFadePercentage && (word & 0x80000000u) == 0 && WordAsFloat(word) > 0.0f)
            {
                const float width = WordAsFloat(word);
                if (width > end - distance)
                {
                    // Level 1 ending at 12 with width 4 gives, at distance 11, mask 6 and fade
                    // 0.25. On the last level the second bit stands for "culled", so the level
                    // fades to nothing.
                    mask = uint8_t(levelBit | (levelBit << 1));
                    fade = (end - distance) / width;
                }
                else
                {
                    mask = levelBit;
                    fade = 0.0f;
                }
            }
            else if (word == kLODFadePercentage)
            {
                // Progress through the level's own range: between 6 and 12, distance 9 gives 0.5.
                // Level 0 starts from the world size, so a nearer camera gets a negative value,
                // which GetLODFade turns into 0.
                const float lower = level > 0 ? record.lodDistances[level - 1] : record.worldSize;
                mask = levelBit;
                fade = (distance - lower) / (end - lower);
            }
            else if (IsAnimated(word))
            {
                if (!AdvanceAnimatedCrossFade(word, levelBit, mask, fade, fadeStep))
                {
                    mask = levelBit;
                    fade = 0.0f;
                }
            }
            else
            {
                mask = levelBit;
                fade = 0.0f;
            }
            return;
        }
    }
    // Reached beyond the cull distance, and also when the start level leaves the group no level to
    // show.
    SelectCulled(record, mask, fade, fadeStep);
}

void LODGroupManager::CalculateLODMasks(const LODCameraParameters& parameters, uint8_t* masks, float* fades, float deltaTime) const
{
    // Scales distances to match the stored ones, which assume a view height equal to the distance.
    // A 60 degree view gives 2 * tan(30 degrees), about 1.155, so distance 10 counts as 11.55; a
    // bias of 2 halves that and keeps finer levels longer.
    float factor = parameters.orthographic ? 2.0f * parameters.orthoSize
                                           : 2.0f * std::tan((parameters.fieldOfView / 360.0f) * 2.0f * 3.1415927f * 0.5f);
    factor /= m_LODBias;
    const uint32_t startLevel = m_MaximumLODLevel;
    // Capping the shift keeps the bit inside the byte. A start level above 7 is never selected
    // anyway, as records are read up to eight levels.
    const uint8_t startBit = uint8_t(1u << (startLevel > 7 ? 7 : startLevel));
    // The share of a whole blend that this evaluation covers: 0.125 s of a 0.5 s duration is 0.25.
    const float fadeStep = deltaTime / m_CrossFadeAnimationDuration;
    const float factorSquared = factor * factor;
    fades[0] = 0.0f;
    const uint32_t count = uint32_t(m_Records.size());
    const LODGroupRecord* records = m_Records.data();
    for (uint32_t i = 1; i < count; ++i)
    {
        const LODGroupRecord& record = records[i];
        if (record.forcedLODMask != 0)
        {
            masks[i] = record.forcedLODMask;
            fades[i] = 0.0f;
            continue;
        }
        // In an orthographic view size does not depend on distance, so each group is compared with
        // the same value.
        float distance = factor;
        if (!parameters.orthographic)
        {
            const Vector3f d = record.worldReferencePoint - parameters.position;
            distance = std::sqrt((d.x * d.x + d.y * d.y + d.z * d.z) * factorSquared);
        }
        SelectLOD(record, startLevel, startBit, masks[i], fades[i], distance, fadeStep);
    }
}

float GetLODFade(uint8_t rendererMask, uint8_t activeMask, float fade)
{
    const int bits = __builtin_popcount(activeMask);
    // A single active level carries a fade only in percentage mode. It is returned negated, so its
    // sign tells it from a cross-fade, which is positive.
    if (bits == 1)
        return fade > 0.0f ? -fade : 0.0f;
    if (bits >= 3)
        return 0.0f;
    // A renderer that belongs to both blending levels stays fully visible. An empty active mask
    // ends here too.
    if ((rendererMask & activeMask) == activeMask)
        return 0.0f;
    float value;
    // Keeps the value off 0, 0.5 and 1, so that the two sides of a blend fall on opposite sides of
    // one half: a fade of 0.5 gives 0.499 to the finer level and 0.501 to the coarser.
    if (fade <= 0.5f)
        value = fade < 0.001f ? 0.001f : (fade < 0.499f ? fade : 0.499f);
    else
        value = fade < 0.501f ? 0.501f : (fade < 0.999f ? fade : 0.999f);
    // Shifting the coarser level's bit down lands on the finer active bit, which picks the
    // complement. With active mask 6, a renderer of mask 4 gets 1 - value and one of mask 2 gets
    // value.
    return ((rendererMask >> 1) & activeMask) != 0 ? 1.0f - value : value;
}
