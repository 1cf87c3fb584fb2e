#pragma once
// What the core asks of the video module through GetVideoInterface (null while the module is
// absent or before its manager exists): the late pass that draws players' frames into their
// target textures, the application's pause and resume, and the per-frame update. Main thread only.

class VideoInterface
{
public:
    virtual ~VideoInterface() = default;
    virtual void UpdateTargetTextures() = 0;
    // true pauses the playing players and remembers them; false plays exactly those again.
    virtual void SetPaused(bool paused) = 0;
    virtual void Update() = 0;
};
