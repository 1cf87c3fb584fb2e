// The three-line text that describes the clips an Animator plays and how their curves are stored.
#include <cstdio>
#include "Modules/Animation/Animator/Animator.h"
#include "Runtime/Animation/AnimationClip.h"

// Adds up the curve statistics of the clips, then formats the sums as text, with each storage kind
// also given as a percentage of all curves.
core::string Animator::GetStats()
{
    AnimationClipStats total = {};
    // The clip list is filled on demand, so asking for statistics can change m_AnimationClips.
    if (m_AnimationClips.empty())
        CollectBoundClips();
    // Without bound curves the sums stay zero, yet the clip count below still reports the list's
    // size.
    if (IsBoundWithCurves())
        for (AnimationClip* clip : m_AnimationClips)
        {
            // Null entries add no curves but are still part of the printed clip count.
            if (clip == nullptr)
                continue;
            AnimationClipStats stats = {};
            clip->GetClipStats(stats);
            total.size += stats.size;
            total.positionCurves += stats.positionCurves;
            total.quaternionCurves += stats.quaternionCurves;
            total.eulerCurves += stats.eulerCurves;
            total.scaleCurves += stats.scaleCurves;
            total.muscleCurves += stats.muscleCurves;
            total.genericCurves += stats.genericCurves;
            total.pptrCurves += stats.pptrCurves;
            total.totalCurves += stats.totalCurves;
            total.constantCurves += stats.constantCurves;
            total.denseCurves += stats.denseCurves;
            total.streamCurves += stats.streamCurves;
        }
    float constantShare = 0.0f, denseShare = 0.0f, streamShare = 0.0f;
    // With no curves the shares stay 0.0, which avoids dividing by zero. Otherwise 30 constant
    // curves out of 120 give 25.0.
    if (total.totalCurves >= 1)
    {
        const float count = float(total.totalCurves);
        constantShare = float(total.constantCurves) / count * 100.0f;
        denseShare = float(total.denseCurves) / count * 100.0f;
        streamShare = float(total.streamCurves) / count * 100.0f;
    }
    // One buffer serves all three lines, so each is appended to the text before the next
    // overwrites it.
    char line[256];
    core::string text;
    std::snprintf(line, sizeof(line), "Clip Count: %d\n", int(m_AnimationClips.size()));
    text += line;
    std::snprintf(line, sizeof(line), "Curves Pos: %d Quat: %d Euler: %d Scale: %d Muscles: %d Generic: %d PPtr: %d\n", total.positionCurves,
        total.quaternionCurves, total.eulerCurves, total.scaleCurves, total.muscleCurves, total.genericCurves, total.pptrCurves);
    text += line;
    std::snprintf(line, sizeof(line), "Curves Count: %d Constant: %d (%.1f%%) Dense: %d (%.1f%%) Stream: %d (%.1f%%)\n", total.totalCurves,
        total.constantCurves, double(constantShare), total.denseCurves, double(denseShare), total.streamCurves, double(streamShare));
    text += line;
    return text;
}
