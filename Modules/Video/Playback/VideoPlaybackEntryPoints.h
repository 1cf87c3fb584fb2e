#pragma once
// The video player's door to playback: creating, destroying and updating playbacks, and the
// player's pause state. All on the main thread. Creation returns at once: the media opens in the
// background and the playback turns ready (or fails with status 2) in a later frame.
#include <cstdint>
#include "Modules/Video/Playback/VideoPlayback.h"

// A clip's resource range; null for an empty path or a kind without a reader (format code 6
// detects the kind from the path). The error callback is accepted and kept nowhere: failures
// surface through GetStatus. The first-step callback runs once on a decoding thread.
VideoPlayback* CreateClipPlayback(const core::string& resourcePath, const core::string& importPath, uint64_t offset, uint64_t size,
                                  int32_t formatCode, bool preferTexturePlanes, bool splitAlpha, VideoErrorCallback error,
                                  VideoEventCallback firstStep, VideoEventCallback loopPoint, void* userData);
VideoPlayback* CreateUrlPlayback(const core::string& url, bool preferTexturePlanes, VideoErrorCallback error, VideoEventCallback firstStep,
                                 VideoEventCallback loopPoint, void* userData);
// A playback still opening is destroyed when its open completes; the pointer is dead after the call.
void DestroyPlayback(VideoPlayback* playback);
void UpdatePlaybacks();
void NotifyPlayerPaused();
void NotifyPlayerResumed();
// Destroys the manager and every playback (module shutdown).
void ShutdownPlaybacks();
