#include "Runtime/Director/PlayableFrame.h"
#include "Runtime/Director/Playable.h"

void TraversePlayables(PlayableFrameVisit& visit, PlayableVisitFunction function, bool& multithreaded)
{
    Playable* playable = visit.playable;
    if (playable == nullptr)
        return;
    PlayableFrameInfo& frame = *visit.frame;
    if (visit.parent == nullptr)
    {
        multithreaded = true;
        frame.rootTime = playable->GetTime();
        if (frame.effectivePlayState == kPlayStatePlaying)
            frame.effectivePlayState = playable->GetPlayState();
        frame.effectiveSpeed = float(playable->GetSpeed());
        frame.weight = frame.effectiveWeight = visit.edgeWeight;
    }
    multithreaded = multithreaded && playable->CanRunMultithreaded();
    if (!function(visit))
        return;
    const float weight = frame.effectiveWeight;
    const float speed = frame.effectiveSpeed;
    const int32_t playState = frame.effectivePlayState;
    // Connections never form a cycle (Playable::Connect), so the recursion ends.
    for (const PlayablePort& port : playable->GetPorts().inputs)
    {
        Playable* input = HoldsPlayable(port.playable) ? port.playable : nullptr;
        if (input == nullptr)
            continue;
        PlayableFrameVisit child = {visit.frame, input, playable, visit.processTag, visit.processUserData, port.weight, visit.changed};
        frame.weight = port.weight;
        frame.effectiveWeight = weight * port.weight;
        frame.effectiveSpeed = float(double(speed) * input->GetSpeed());
        frame.effectivePlayState = playState == kPlayStatePlaying && input->GetPlayState() == kPlayStatePlaying ? kPlayStatePlaying : kPlayStatePaused;
        TraversePlayables(child, function, multithreaded);
        visit.changed = visit.changed || child.changed;
    }
}
