#pragma once
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Director/Playable.h"

template <class Visit>
void TraversePlayablesWith(PlayableFrameVisit& visit, const Visit& function, bool* multithreaded, int depth)
{
    Playable* playable = visit.playable;
    if (playable == nullptr)
        return;
    if (depth >= kMaxPlayableTraversalDepth)
    {
        ErrorStringFormat("The playable graph is more than %d playables deep; the inputs below that depth are not evaluated", kMaxPlayableTraversalDepth);
        return;
    }
    PlayableFrameInfo& frame = *visit.frame;
    if (visit.parent == nullptr)
    {
        if (multithreaded != nullptr)
            *multithreaded = true;
        frame.rootTime = playable->GetTime();
        if (frame.effectivePlayState == kPlayStatePlaying)
            frame.effectivePlayState = playable->GetPlayState();
        frame.effectiveSpeed = float(playable->GetSpeed());
        frame.weight = frame.effectiveWeight = visit.edgeWeight;
    }
    if (multithreaded != nullptr)
        *multithreaded = *multithreaded && playable->CanRunMultithreaded();
    if (!function(visit))
        return;
    const float weight = frame.effectiveWeight;
    const float speed = frame.effectiveSpeed;
    const int32_t playState = frame.effectivePlayState;
    // Connections never form a cycle (Playable::Connect) and the depth is bounded, so the recursion ends.
    for (const PlayablePort& port : playable->GetPorts().inputs)
    {
        if (!HoldsPlayable(port.playable))
            continue;
        Playable* input = port.playable;
        PlayableFrameVisit child = {visit.frame, input, playable, visit.processTag, visit.processUserData, port.weight, visit.changed};
        frame.weight = port.weight;
        frame.effectiveWeight = weight * port.weight;
        frame.effectiveSpeed = float(double(speed) * input->GetSpeed());
        frame.effectivePlayState = playState == kPlayStatePlaying && input->GetPlayState() == kPlayStatePlaying ? kPlayStatePlaying : kPlayStatePaused;
        TraversePlayablesWith(child, function, multithreaded, depth + 1);
        visit.changed = visit.changed || child.changed;
    }
}
