/*
 * Builds the engine's light falloff table on first use and keeps it in a file-level pointer that
 * owns one reference until release.
 */
#include "Runtime/GI/Enlighten/Inputs/GILightFalloff.h"
#include "External/GIKit/EnlightenUpdateManager.h"
#include "Runtime/Camera/ForwardLighting/LightShaderData.h"
#include "Runtime/Camera/Light/LightFalloffTable.h"

namespace
{
SharedFalloffTable* s_GILightFalloffTable = nullptr;
}

SharedFalloffTable& GetLightFalloffTable()
{
    if (s_GILightFalloffTable == nullptr)
    {
        // The shared record stores entries 0 and 1 as two zero words and entry 15 as 1.0 itself;
        // the 13 samples are entries 2 to 14.
        float samples[kLightFalloffSampleCount];
        for (int i = 0; i < kLightFalloffSampleCount; ++i)
        {
            // The offset skips the two fixed entries, so i = 0 reads sample 2. The attenuation is
            // given the squared distance: 0.5 goes in as 0.25.
            const float s = Enlighten::InputLightFalloffTable::g_TableSampleIndices[i + 2];
            samples[i] = EvaluateLightAttenuation(s * s);
        }
        s_GILightFalloffTable = SharedFalloffTable::Create(samples);
    }
    return *s_GILightFalloffTable;
}

void ReleaseGILightFalloffTable()
{
    if (s_GILightFalloffTable != nullptr)
        s_GILightFalloffTable->Release();
    // Clearing the pointer makes a second release harmless and lets the next request build a new
    // table.
    s_GILightFalloffTable = nullptr;
}

SharedFalloffTable* AcquireLightFalloffTable()
{
    SharedFalloffTable& table = GetLightFalloffTable();
    table.AddRef();
    return &table;
}
