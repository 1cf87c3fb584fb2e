// Script entries of VideoPlayer and VideoClip. Each resolves its managed object first: a null
// one, or one whose native object was destroyed (the object model clears the managed object's
// link when it destroys the native one), raises NullReferenceException with an empty message and
// does nothing else. The calls only convert arguments; the players and clips hold the logic.
#include "Modules/Video/Bindings/VideoBindings.h"

#include <cstring>
#include "Modules/Audio/AudioSource.h"
#include "Modules/Video/Player/VideoPlayer.h"
#include "Modules/Video/VideoClip.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingRuntimeSetup.h"
#include "Runtime/Mono/ScriptingWrappers.h"

namespace
{
// Used both to probe for the VideoPlayer class and to look up each of its methods, so the two
// searches cannot drift apart.
const char kVideoModuleAssembly[] = "TovanEngine.VideoModule.dll";
const char kVideoNamespace[] = "TovanEngine.Video";
// In the order of VideoScriptEvent.
const char* const kEventMethodNames[VideoPlayerScriptMethods::kCount] = {
    "InvokeClockResyncOccurredCallback_Internal",
    "InvokeErrorReceivedCallback_Internal",
    "InvokeFrameDroppedCallback_Internal",
    "InvokeFrameReadyCallback_Internal",
    "InvokeLoopPointReachedCallback_Internal",
    "InvokePrepareCompletedCallback_Internal",
    "InvokeSeekCompletedCallback_Internal",
    "InvokeStartedCallback_Internal",
};
// Owned here: setup allocates it and cleanup frees it. Null means that no table exists now; a
// table whose entries are all null means that setup ran but found no video class.
VideoPlayerScriptMethods* s_Methods = nullptr;

// The dereference at the end relies on RaiseNullException not returning. A live object that is not
// a T, such as a clip passed where a player is expected, raises too.
template<class T>
T& Self(ScriptingObjectPtr self)
{
    Object* object = GetEngineObjectFromScriptingObject(self);
    if (object == nullptr || !object->Is<T>())
        RaiseNullException();
    return static_cast<T&>(*object);
}

// An engine object argument: its native object, null for a null or destroyed one.
template<class T>
T* Argument(ScriptingObjectPtr managed)
{
    // In contrast to Self, nothing is raised here: a reference of the wrong type becomes null just
    // like a destroyed one, and the setter that receives it decides what null means.
    Object* object = GetEngineObjectFromScriptingObject(managed);
    return object != nullptr && object->Is<T>() ? static_cast<T*>(object) : nullptr;
}

// Takes the base Object, so clips, cameras, textures, renderers and audio sources all return to
// scripts through one path.
ScriptingObjectPtr Wrap(Object* object)
{
    return GetScriptingWrapper(object);
}

// Passes the byte count along with the text, so a string holding a zero byte is not cut there:
// "ab", a zero byte and "c" go over as 4 bytes.
ScriptingStringPtr NewString(const core::string& text)
{
    return CreateScriptingStringWithLength(text.c_str(), int32_t(text.size()));
}

// These two fix the type for Self. Calling either one is the null check, so an entry that needs
// nothing from the object must still call it.
VideoPlayer& Player(ScriptingObjectPtr self) { return Self<VideoPlayer>(self); }
VideoClip& Clip(ScriptingObjectPtr self) { return Self<VideoClip>(self); }

// Properties that only forward to the player's accessor pair.
#define VIDEO_PLAYER_PROPERTY(Type, name, Getter, Setter)                                                  \
    Type VideoPlayer_get_##name(ScriptingObjectPtr self) { return Player(self).Getter(); }                \
    void VideoPlayer_set_##name(ScriptingObjectPtr self, Type value) { Player(self).Setter(value); }
// For properties without a setter in the macro. One with a hand-written setter, such as
// controlledAudioTrackCount, takes its getter from here too.
#define VIDEO_PLAYER_GETTER(Type, name, Getter) \
    Type VideoPlayer_get_##name(ScriptingObjectPtr self) { return Player(self).Getter(); }

// Enumerations travel as int32_t and are not range-checked here, so the player's setters receive
// whatever number the script passed. The value type must match the managed declaration in size,
// since the table below erases it.
VIDEO_PLAYER_PROPERTY(int32_t, source, GetSource, SetSource)
VIDEO_PLAYER_PROPERTY(int32_t, renderMode, GetRenderMode, SetRenderMode)
VIDEO_PLAYER_PROPERTY(int32_t, aspectRatio, GetAspectRatio, SetAspectRatio)
VIDEO_PLAYER_PROPERTY(float, targetCameraAlpha, GetTargetCameraAlpha, SetTargetCameraAlpha)
VIDEO_PLAYER_PROPERTY(bool, waitForFirstFrame, GetWaitForFirstFrame, SetWaitForFirstFrame)
VIDEO_PLAYER_PROPERTY(bool, playOnAwake, GetPlayOnAwake, SetPlayOnAwake)
VIDEO_PLAYER_PROPERTY(double, time, GetTime, SetTime)
VIDEO_PLAYER_PROPERTY(int64_t, frame, GetFrame, SetFrame)
VIDEO_PLAYER_PROPERTY(float, playbackSpeed, GetPlaybackSpeed, SetPlaybackSpeed)
VIDEO_PLAYER_PROPERTY(bool, isLooping, IsLooping, SetLooping)
VIDEO_PLAYER_PROPERTY(int32_t, timeReference, GetTimeReference, SetTimeReference)
VIDEO_PLAYER_PROPERTY(double, externalReferenceTime, GetExternalReferenceTime, SetExternalReferenceTime)
VIDEO_PLAYER_PROPERTY(bool, skipOnDrop, GetSkipOnDrop, SetSkipOnDrop)
VIDEO_PLAYER_PROPERTY(int32_t, audioOutputMode, GetAudioOutputMode, SetAudioOutputMode)
VIDEO_PLAYER_PROPERTY(bool, sendFrameReadyEvents, GetSendFrameReadyEvents, SetSendFrameReadyEvents)
VIDEO_PLAYER_GETTER(bool, isPrepared, IsPrepared)
VIDEO_PLAYER_GETTER(bool, isPlaying, IsPlaying)
VIDEO_PLAYER_GETTER(bool, canSetTime, CanSetTime)
VIDEO_PLAYER_GETTER(bool, canStep, CanStep)
VIDEO_PLAYER_GETTER(bool, canSetSkipOnDrop, CanSetSkipOnDrop)
VIDEO_PLAYER_GETTER(uint64_t, frameCount, GetFrameCount)
VIDEO_PLAYER_GETTER(float, frameRate, GetFrameRate)
VIDEO_PLAYER_GETTER(uint16_t, audioTrackCount, GetAudioTrackCount)
VIDEO_PLAYER_GETTER(uint16_t, controlledAudioTrackCount, GetControlledAudioTrackCount)
VIDEO_PLAYER_GETTER(bool, canSetDirectAudioVolume, CanSetDirectAudioVolume)
#undef VIDEO_PLAYER_PROPERTY
#undef VIDEO_PLAYER_GETTER

ScriptingStringPtr VideoPlayer_get_url(ScriptingObjectPtr self) { return NewString(Player(self).GetUrl()); }
// A null url is passed to the player as an empty string, so the player does not have to tell the
// two apart.
void VideoPlayer_set_url(ScriptingObjectPtr self, ScriptingStringPtr url)
{
    // The player is resolved in its own statement, so a null player raises before the url is
    // converted.
    VideoPlayer& player = Player(self);
    player.SetUrl(url != nullptr ? ScriptingStringToUtf8(url) : core::string());
}

ScriptingObjectPtr VideoPlayer_get_clip(ScriptingObjectPtr self) { return Wrap(Player(self).GetClip()); }
// The separate local makes the check of self come first; the clip is resolved only for a valid
// player. The other setters that take an object follow the same order.
void VideoPlayer_set_clip(ScriptingObjectPtr self, ScriptingObjectPtr clip)
{
    VideoPlayer& player = Player(self);
    // A null or destroyed clip reaches SetClip as null and raises nothing.
    player.SetClip(Argument<VideoClip>(clip));
}
ScriptingObjectPtr VideoPlayer_get_targetCamera(ScriptingObjectPtr self) { return Wrap(Player(self).GetTargetCamera()); }
// Assigning a camera that was already destroyed has the same effect as assigning null.
void VideoPlayer_set_targetCamera(ScriptingObjectPtr self, ScriptingObjectPtr camera)
{
    VideoPlayer& player = Player(self);
    player.SetTargetCamera(Argument<Camera>(camera));
}
ScriptingObjectPtr VideoPlayer_get_targetTexture(ScriptingObjectPtr self) { return Wrap(Player(self).GetTargetTexture()); }
// Only a RenderTexture gets through; a reference to another kind of texture would arrive as null.
void VideoPlayer_set_targetTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture)
{
    VideoPlayer& player = Player(self);
    player.SetTargetTexture(Argument<RenderTexture>(texture));
}
ScriptingObjectPtr VideoPlayer_get_targetMaterialRenderer(ScriptingObjectPtr self) { return Wrap(Player(self).GetTargetMaterialRenderer()); }
// The renderer may be null, the player may not: only self raises.
void VideoPlayer_set_targetMaterialRenderer(ScriptingObjectPtr self, ScriptingObjectPtr renderer)
{
    VideoPlayer& player = Player(self);
    player.SetTargetMaterialRenderer(Argument<Renderer>(renderer));
}
ScriptingStringPtr VideoPlayer_get_targetMaterialProperty(ScriptingObjectPtr self) { return CreateScriptingString(Player(self).GetTargetMaterialProperty()); }
void VideoPlayer_set_targetMaterialProperty(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    VideoPlayer& player = Player(self);
    // The converted name is a temporary that lives until this statement ends, so
    // SetTargetMaterialProperty must copy the text if it keeps it. A null name becomes the empty
    // string, never a null pointer.
    player.SetTargetMaterialProperty(name != nullptr ? ScriptingStringToUtf8(name).c_str() : "");
}
// Read-only: the texture belongs to the player's output, and the table registers no setter for it.
ScriptingObjectPtr VideoPlayer_get_texture(ScriptingObjectPtr self) { return Wrap(Player(self).GetTexture()); }

// The transport calls return nothing and test no state here; whether the player is prepared or
// already playing is for the player to handle.
void VideoPlayer_INTERNAL_CALL_Prepare(ScriptingObjectPtr self) { Player(self).Prepare(); }
void VideoPlayer_INTERNAL_CALL_Play(ScriptingObjectPtr self) { Player(self).Play(); }
void VideoPlayer_INTERNAL_CALL_Pause(ScriptingObjectPtr self) { Player(self).Pause(); }
void VideoPlayer_INTERNAL_CALL_Stop(ScriptingObjectPtr self) { Player(self).Stop(); }
// Does not consult CanStep; scripts can query canStep on their own.
void VideoPlayer_StepForward(ScriptingObjectPtr self) { Player(self).StepForward(); }

// The player always sets its own speed and follows its own time source.
bool VideoPlayer_get_canSetPlaybackSpeed(ScriptingObjectPtr self) { (void)Player(self); return true; }
// Self is resolved and its result dropped, so a destroyed player still raises instead of answering
// with the constant.
bool VideoPlayer_get_canSetTimeSource(ScriptingObjectPtr self) { (void)Player(self); return false; }
// Constant, whatever was set before: after a script sets timeSource to 0, reading it still gives
// 1.
int32_t VideoPlayer_get_timeSource(ScriptingObjectPtr self) { (void)Player(self); return 1; }
// The value is ignored on purpose of the fixed source above, so the property can be assigned
// without an error and without effect.
void VideoPlayer_set_timeSource(ScriptingObjectPtr self, int32_t) { (void)Player(self); }

// Track indexes are passed on unchecked in this and the following audio calls; an index past the
// last track is the player's to answer.
ScriptingStringPtr VideoPlayer_GetAudioLanguageCode(ScriptingObjectPtr self, uint16_t track) { return NewString(Player(self).GetAudioLanguageCode(track)); }
uint16_t VideoPlayer_INTERNAL_CALL_GetAudioChannelCount(ScriptingObjectPtr self, uint16_t track) { return Player(self).GetAudioChannelCount(track); }
// The limit is a compile-time constant of the class, the same one that
// set_controlledAudioTrackCount tests against.
uint16_t VideoPlayer_get_controlledAudioTrackMaxCount(ScriptingObjectPtr self)
{
    (void)Player(self);
    return VideoPlayer::kMaxControlledAudioTracks;
}
// The one player entry that checks an argument's range itself. Self is resolved before that, so a
// null player with an excessive count raises the null exception, not the argument one.
void VideoPlayer_set_controlledAudioTrackCount(ScriptingObjectPtr self, uint16_t count)
{
    VideoPlayer& player = Player(self);
    // A count equal to the limit is accepted and limit + 1 is the first to raise. The call below
    // is skipped only because raising does not return.
    if (count > VideoPlayer::kMaxControlledAudioTracks)
        RaiseArgumentException("Cannot control more than %d tracks.", int(VideoPlayer::kMaxControlledAudioTracks));
    player.SetControlledAudioTrackCount(count);
}
// The track comes before the flag, as in the managed declaration; swapped arguments would still
// convert silently between integer and bool.
void VideoPlayer_INTERNAL_CALL_EnableAudioTrack(ScriptingObjectPtr self, uint16_t track, bool enabled) { Player(self).EnableAudioTrack(track, enabled); }
bool VideoPlayer_INTERNAL_CALL_IsAudioTrackEnabled(ScriptingObjectPtr self, uint16_t track) { return Player(self).IsAudioTrackEnabled(track); }
float VideoPlayer_INTERNAL_CALL_GetDirectAudioVolume(ScriptingObjectPtr self, uint16_t track) { return Player(self).GetDirectAudioVolume(track); }
// The volume is neither clamped here nor guarded by CanSetDirectAudioVolume.
void VideoPlayer_INTERNAL_CALL_SetDirectAudioVolume(ScriptingObjectPtr self, uint16_t track, float volume) { Player(self).SetDirectAudioVolume(track, volume); }
bool VideoPlayer_INTERNAL_CALL_GetDirectAudioMute(ScriptingObjectPtr self, uint16_t track) { return Player(self).GetDirectAudioMute(track); }
void VideoPlayer_INTERNAL_CALL_SetDirectAudioMute(ScriptingObjectPtr self, uint16_t track, bool mute) { Player(self).SetDirectAudioMute(track, mute); }
ScriptingObjectPtr VideoPlayer_GetTargetAudioSource(ScriptingObjectPtr self, uint16_t track) { return Wrap(Player(self).GetTargetAudioSource(track)); }
// Track and source are passed together, so a null or destroyed source reaches the player as null
// for that one track.
void VideoPlayer_INTERNAL_CALL_SetTargetAudioSource(ScriptingObjectPtr self, uint16_t track, ScriptingObjectPtr source)
{
    VideoPlayer& player = Player(self);
    player.SetTargetAudioSource(track, Argument<AudioSource>(source));
}

// The clip entries only read: no clip setter exists in this table, so scripts cannot alter a clip
// through these calls.
ScriptingStringPtr VideoClip_get_originalPath(ScriptingObjectPtr self) { return NewString(Clip(self).GetOriginalPath()); }
uint64_t VideoClip_get_frameCount(ScriptingObjectPtr self) { return Clip(self).GetFrameCount(); }
// A double here, while the player's frameRate is a float, so the two may differ in the last digits
// for rates such as 29.97.
double VideoClip_get_frameRate(ScriptingObjectPtr self) { return Clip(self).GetFrameRate(); }
double VideoClip_get_length(ScriptingObjectPtr self) { return Clip(self).GetLength(); }
uint32_t VideoClip_get_width(ScriptingObjectPtr self) { return Clip(self).GetWidth(); }
uint32_t VideoClip_get_height(ScriptingObjectPtr self) { return Clip(self).GetHeight(); }
uint32_t VideoClip_get_pixelAspectRatioNumerator(ScriptingObjectPtr self) { return Clip(self).GetPixelAspectRatioNumerator(); }
uint32_t VideoClip_get_pixelAspectRatioDenominator(ScriptingObjectPtr self) { return Clip(self).GetPixelAspectRatioDenominator(); }
uint16_t VideoClip_get_audioTrackCount(ScriptingObjectPtr self) { return Clip(self).GetAudioTrackCount(); }
// Has the same short name as a player call; the class prefix in the table keeps the two apart.
uint16_t VideoClip_INTERNAL_CALL_GetAudioChannelCount(ScriptingObjectPtr self, uint16_t track) { return Clip(self).GetAudioChannelCount(track); }
uint32_t VideoClip_INTERNAL_CALL_GetAudioSampleRate(ScriptingObjectPtr self, uint16_t track) { return Clip(self).GetAudioSampleRate(track); }
ScriptingStringPtr VideoClip_GetAudioLanguage(ScriptingObjectPtr self, uint16_t track) { return NewString(Clip(self).GetAudioLanguage(track)); }

// The cast to a plain pointer hides the signature, so a parameter changed here without its managed
// counterpart still builds and then reads wrong arguments at run time.
#define PLAYER_CALL(name, function) {"TovanEngine.Video.VideoPlayer::" name, reinterpret_cast<const void*>(function)}
// Expands to two entries: PLAYER_PROPERTY(time) registers get_time and set_time. Since the
// function names are pasted, a missing getter or setter fails to compile.
#define PLAYER_PROPERTY(name) PLAYER_CALL("get_" #name, VideoPlayer_get_##name), PLAYER_CALL("set_" #name, VideoPlayer_set_##name)
#define PLAYER_GETTER(name) PLAYER_CALL("get_" #name, VideoPlayer_get_##name)
// The closing null pair marks the end, because registration receives no count. New calls go before
// it.
const InternalCallEntry kVideoPlayerCalls[] = {
    PLAYER_PROPERTY(source),
    PLAYER_PROPERTY(url),
    PLAYER_PROPERTY(clip),
    PLAYER_PROPERTY(renderMode),
    PLAYER_PROPERTY(targetCamera),
    PLAYER_PROPERTY(targetTexture),
    PLAYER_PROPERTY(targetMaterialRenderer),
    PLAYER_PROPERTY(targetMaterialProperty),
    PLAYER_PROPERTY(aspectRatio),
    PLAYER_PROPERTY(targetCameraAlpha),
    PLAYER_GETTER(texture),
    PLAYER_CALL("INTERNAL_CALL_Prepare", VideoPlayer_INTERNAL_CALL_Prepare),
    PLAYER_GETTER(isPrepared),
    PLAYER_PROPERTY(waitForFirstFrame),
    PLAYER_PROPERTY(playOnAwake),
    PLAYER_CALL("INTERNAL_CALL_Play", VideoPlayer_INTERNAL_CALL_Play),
    PLAYER_CALL("INTERNAL_CALL_Pause", VideoPlayer_INTERNAL_CALL_Pause),
    PLAYER_CALL("INTERNAL_CALL_Stop", VideoPlayer_INTERNAL_CALL_Stop),
    PLAYER_GETTER(isPlaying),
    PLAYER_GETTER(canSetTime),
    PLAYER_PROPERTY(time),
    PLAYER_PROPERTY(frame),
    PLAYER_GETTER(canStep),
    PLAYER_CALL("StepForward", VideoPlayer_StepForward),
    PLAYER_GETTER(canSetPlaybackSpeed),
    PLAYER_PROPERTY(playbackSpeed),
    PLAYER_PROPERTY(isLooping),
    PLAYER_GETTER(canSetTimeSource),
    PLAYER_PROPERTY(timeSource),
    PLAYER_PROPERTY(timeReference),
    PLAYER_PROPERTY(externalReferenceTime),
    PLAYER_GETTER(canSetSkipOnDrop),
    PLAYER_PROPERTY(skipOnDrop),
    PLAYER_GETTER(frameCount),
    PLAYER_GETTER(frameRate),
    PLAYER_GETTER(audioTrackCount),
    PLAYER_CALL("GetAudioLanguageCode", VideoPlayer_GetAudioLanguageCode),
    PLAYER_CALL("INTERNAL_CALL_GetAudioChannelCount", VideoPlayer_INTERNAL_CALL_GetAudioChannelCount),
    PLAYER_GETTER(controlledAudioTrackMaxCount),
    PLAYER_GETTER(controlledAudioTrackCount),
    PLAYER_CALL("set_controlledAudioTrackCount", VideoPlayer_set_controlledAudioTrackCount),
    PLAYER_CALL("INTERNAL_CALL_EnableAudioTrack", VideoPlayer_INTERNAL_CALL_EnableAudioTrack),
    PLAYER_CALL("INTERNAL_CALL_IsAudioTrackEnabled", VideoPlayer_INTERNAL_CALL_IsAudioTrackEnabled),
    PLAYER_PROPERTY(audioOutputMode),
    PLAYER_GETTER(canSetDirectAudioVolume),
    PLAYER_CALL("INTERNAL_CALL_GetDirectAudioVolume", VideoPlayer_INTERNAL_CALL_GetDirectAudioVolume),
    PLAYER_CALL("INTERNAL_CALL_SetDirectAudioVolume", VideoPlayer_INTERNAL_CALL_SetDirectAudioVolume),
    PLAYER_CALL("INTERNAL_CALL_GetDirectAudioMute", VideoPlayer_INTERNAL_CALL_GetDirectAudioMute),
    PLAYER_CALL("INTERNAL_CALL_SetDirectAudioMute", VideoPlayer_INTERNAL_CALL_SetDirectAudioMute),
    PLAYER_CALL("GetTargetAudioSource", VideoPlayer_GetTargetAudioSource),
    PLAYER_CALL("INTERNAL_CALL_SetTargetAudioSource", VideoPlayer_INTERNAL_CALL_SetTargetAudioSource),
    PLAYER_PROPERTY(sendFrameReadyEvents),
    {nullptr, nullptr},
};
#undef PLAYER_PROPERTY
#undef PLAYER_GETTER
#undef PLAYER_CALL

// Same scheme as the player's macro, with the clip class as prefix.
#define CLIP_CALL(name, function) {"TovanEngine.Video.VideoClip::" name, reinterpret_cast<const void*>(function)}
// Every name is written out, as the clip has no get and set pairs to generate. The null pair must
// remain last here too.
const InternalCallEntry kVideoClipCalls[] = {
    CLIP_CALL("get_originalPath", VideoClip_get_originalPath),
    CLIP_CALL("get_frameCount", VideoClip_get_frameCount),
    CLIP_CALL("get_frameRate", VideoClip_get_frameRate),
    CLIP_CALL("get_length", VideoClip_get_length),
    CLIP_CALL("get_width", VideoClip_get_width),
    CLIP_CALL("get_height", VideoClip_get_height),
    CLIP_CALL("get_pixelAspectRatioNumerator", VideoClip_get_pixelAspectRatioNumerator),
    CLIP_CALL("get_pixelAspectRatioDenominator", VideoClip_get_pixelAspectRatioDenominator),
    CLIP_CALL("get_audioTrackCount", VideoClip_get_audioTrackCount),
    CLIP_CALL("INTERNAL_CALL_GetAudioChannelCount", VideoClip_INTERNAL_CALL_GetAudioChannelCount),
    CLIP_CALL("INTERNAL_CALL_GetAudioSampleRate", VideoClip_INTERNAL_CALL_GetAudioSampleRate),
    CLIP_CALL("GetAudioLanguage", VideoClip_GetAudioLanguage),
    {nullptr, nullptr},
};
#undef CLIP_CALL
} // namespace

// Gives out the very array that is registered, so a caller sees the same entries in the same
// order.
const InternalCallEntry* GetVideoPlayerInternalCalls() { return kVideoPlayerCalls; }
const InternalCallEntry* GetVideoClipInternalCalls() { return kVideoClipCalls; }

// Registers the two tables as separate blocks, each ending at its own null pair.
void RegisterVideoBindings()
{
    RegisterInternalCallBlock(kVideoPlayerCalls);
    RegisterInternalCallBlock(kVideoClipCalls);
}

// Builds the table of managed callbacks that InvokeVideoPlayerScriptEvent uses. It can run
// repeatedly, and each run replaces the table, so pointers to the former one become invalid.
void SetupVideoPlayerScriptMethods()
{
    // Frees the previous table first; otherwise a second setup would leak it.
    CleanupVideoPlayerScriptMethods();
    s_Methods = static_cast<VideoPlayerScriptMethods*>(TOVAN_MALLOC_ALIGNED(kMemScriptManager, sizeof(VideoPlayerScriptMethods), 16));
    // The memory comes raw from the allocator and no constructor runs. Zeroing it before the early
    // return below leaves every method null, which makes event delivery a silent no-op.
    std::memset(s_Methods, 0, sizeof(VideoPlayerScriptMethods));
    // A game without the video assembly has none of them: not an error.
    if (!IsScriptingRuntimeInitialized() || FindScriptingClass(kVideoModuleAssembly, kVideoNamespace, "VideoPlayer") == nullptr)
        return;
    // The index is both the event's number and its place in the name list, so a new event must be
    // inserted at the same position in each.
    for (int i = 0; i < VideoPlayerScriptMethods::kCount; ++i)
        s_Methods->methods[i] = GetScriptingMethod(kVideoModuleAssembly, kVideoNamespace, "VideoPlayer", kEventMethodNames[i]);
}

// Does nothing when there is no table, so setup can call it unconditionally.
void CleanupVideoPlayerScriptMethods()
{
    if (s_Methods != nullptr)
        TOVAN_FREE(kMemScriptManager, s_Methods);
    // Cleared so that a second cleanup does not free the block again and the next request builds a
    // new table.
    s_Methods = nullptr;
}

// Builds the table on first use and does not return null even when the video class is absent.
// Callers should fetch the table each time and not keep the pointer, since cleanup frees it.
VideoPlayerScriptMethods* GetVideoPlayerScriptMethods()
{
    if (s_Methods == nullptr)
    {
        SetupVideoPlayerScriptMethods();
        // Hands setup and cleanup to the scripting domain, because the cached method pointers
        // belong to the loaded assemblies and must be looked up again after those are replaced.
        RegisterScriptingDomainCallbacks(SetupVideoPlayerScriptMethods, CleanupVideoPlayerScriptMethods);
    }
    return s_Methods;
}

// Calls the managed method for one event. An unknown event, a method that was not found or a
// player without a wrapper ends the call quietly, with no exception set here. The message, frame
// and time are each used by a single event and ignored for the others.
void InvokeVideoPlayerScriptEvent(VideoPlayer& player, VideoScriptEvent event, const core::string& message, int64_t frame, double time,
                                  ScriptingExceptionPtr* exception)
{
    // Must come before the lookup, since the event number is used directly as an array index.
    if (int(event) < 0 || int(event) >= VideoPlayerScriptMethods::kCount)
        return;
    // The first event may trigger setup here, so no earlier initialisation is needed.
    ScriptingMethodPtr method = GetVideoPlayerScriptMethods()->methods[event];
    if (method == nullptr)
        return;
    ScriptingObjectPtr managed = GetScriptingWrapper(&player);
    if (managed == nullptr)
        return;
    ScriptingInvocation invocation(method);
    invocation.logObject = player.GetInstanceID();
    // With no exception pointer the invocation logs a script error itself; with one, logging is
    // off and the caller has to deal with what it receives.
    invocation.logExceptions = exception == nullptr;
    ScriptingArguments& arguments = invocation.Arguments();
    // The player is always the first argument, so the managed methods must take it before the
    // event's own value.
    arguments.AddObject(managed);
    // At most one value follows the player: error text, frame number or time. Other events, such
    // as kEventMethodNames's started callback, get the player alone. The count and types must
    // match the managed method's parameters.
    if (event == kErrorReceived)
        arguments.AddString(message);
    else if (event == kFrameReady)
        arguments.AddInt64(frame);
    else if (event == kClockResyncOccurred)
        arguments.AddDouble(time);
    (void)invocation.Invoke(exception);
}
