#pragma once
// The video module's script side: the internal calls of the managed VideoPlayer and VideoClip,
// and the managed callbacks through which a player's queued events reach scripts. Main thread.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

class VideoPlayer;
enum VideoScriptEvent : int32_t;

// The managed player's static event entries, in the order of VideoScriptEvent.
struct VideoPlayerScriptMethods
{
    static constexpr int kCount = 8;
    ScriptingMethodPtr methods[kCount];
};

// Built on first use and again after every domain reload; null handles where the managed
// assembly lacks a method (or is absent).
VideoPlayerScriptMethods* GetVideoPlayerScriptMethods();
void SetupVideoPlayerScriptMethods();
void CleanupVideoPlayerScriptMethods();

// Invokes the event's managed entry at once with the player and the event's own argument. An
// exception thrown by a handler is logged against the player and goes no further, or, when the
// caller passes `exception`, returned there instead.
void InvokeVideoPlayerScriptEvent(VideoPlayer& player, VideoScriptEvent event, const core::string& message, int64_t frame, double time,
                                  ScriptingExceptionPtr* exception = nullptr);

const InternalCallEntry* GetVideoPlayerInternalCalls();
const InternalCallEntry* GetVideoClipInternalCalls();
// The player's block, then the clip's.
void RegisterVideoBindings();
