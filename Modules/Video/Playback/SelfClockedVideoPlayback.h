#pragma once
// A playback that is its own presentation clock: the clock's time is the playback's presentation
// time and the clock's rate is the playback's clock rate, so the two can never disagree. For
// playbacks whose medium keeps time itself.
#include "Modules/Video/Playback/VideoClock.h"
#include "Modules/Video/Playback/VideoPlayback.h"

class SelfClockedVideoPlayback : public VideoPlayback, public VideoClock
{
public:
    // One function answers both the playback's and the clock's time.
    double GetTime() override = 0;
    double GetRate() final { return GetClockRate(); }
    VideoClock& GetClock() final { return *this; }

    // Playing, pausing and stopping go through the playback, which moves its clock part.
    using VideoPlayback::Pause;
    using VideoPlayback::Stop;
    // The playback's state changes and the clock's, each with its own signature.
    using VideoPlayback::OnPause;
    using VideoClock::OnPause;
    using VideoPlayback::OnStop;
    using VideoClock::OnStop;
};
