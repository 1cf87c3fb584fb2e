// Firing the animation events an Animator's clips crossed in a frame: the events of each collected
// range are picked by the clip (ranges past the end of a looping clip included) and dispatched to
// the Animator's GameObject. Main thread.
#include "Modules/Animation/Animator/Animator.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationEventFiring.h"

void Animator::FireEvents(AnimationEventList& events)
{
    // An event handler that makes the Animator fire again would walk the list being fired.
    if ((m_StateFlags & kFiringEvents) != 0)
        return;
    SetStateFlag(kFiringEvents, true);
    if (m_FireEvents != 0)
    {
        for (size_t i = 0; i < events.size() && IsBoundWithCurves(); ++i)
        {
            const ClipEventRange& range = events[i];
            if (range.clip == nullptr || !range.fire)
                continue;
            AnimatorClipInfo clipInfo;
            clipInfo.clipInstanceID = range.clipInstanceID;
            clipInfo.weight = range.weight;
            EventFireRequest request;
            request.clip = range.clip;
            request.toTime = range.time;
            request.fromTime = range.previousTime;
            request.stateInfo = &range.stateInfo;
            request.clipInfo = &clipInfo;
            request.speed = range.speed;
            request.fireAtZero = true;
            range.clip->FireAnimationEvents(request, this);
        }
    }
    events.clear();
    SetStateFlag(kFiringEvents, false);
}
