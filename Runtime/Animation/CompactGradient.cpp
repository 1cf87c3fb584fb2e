#include "Runtime/Animation/CompactGradient.h"
#include <algorithm>

void BuildCompactGradient(const Gradient& gradient, CompactGradient& out)
{
    float times[CompactGradient::kMaxEntries];
    // Counts are bytes that a damaged record may hold above eight: only the eight keys are read,
    // which also keeps both sets inside the table.
    const int colorKeys = std::min(gradient.GetNumColorKeys(), int(Gradient::kMaxKeys));
    const int alphaKeys = std::min(gradient.GetNumAlphaKeys(), int(Gradient::kMaxKeys));
    int n = 0;
    for (int i = 0; i < colorKeys; ++i)
        times[n++] = gradient.GetColorTime(i) * (1.0f / 65535.0f);
    for (int i = 0; i < alphaKeys; ++i)
        times[n++] = gradient.GetAlphaTime(i) / 65535.0f;

    for (int i = 0; i < n - 1; ++i)
    {
        for (int j = i + 1; j < n;)
        {
            if (times[j] == times[i])
                std::swap(times[j], times[--n]);
            else
                ++j;
        }
    }
    if (gradient.GetMode() == kGradientModeFixed)
    {
        for (int i = 0; i < n; ++i)
            times[i] -= 1.0f / 65535.0f;
    }
    std::sort(times, times + n);
    int count;
    if (n == CompactGradient::kMaxEntries)
    {
        times[n - 1] = 1.0f;
        count = n;
    }
    else
    {
        times[n] = 1.0f;
        count = n + 1;
    }
    int padded = std::min((count + 3) & ~3, int(CompactGradient::kMaxEntries));
    for (int i = count; i < padded; ++i)
        times[i] = 1.0f;
    for (int i = 0; i < padded; ++i)
    {
        out.times[i] = times[i];
        out.colors[i] = ColorRGBA32(gradient.Evaluate(times[i]));
    }
    out.count = count;
    out.reciprocalSteps[0] = 0.0f;
    // A zero-width span (the entry doubled at 1.0) lies between two equal colours, so its weight
    // does not matter; 0 keeps readers from multiplying 0 by infinity.
    for (int i = 1; i < count; ++i)
    {
        const float span = times[i] - times[i - 1];
        out.reciprocalSteps[i] = span > 0.0f ? 1.0f / span : 0.0f;
    }
}
