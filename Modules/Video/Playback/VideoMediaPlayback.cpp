/*
 * Runs one clip from opening to its end: opening, decoding, seeking, sound and presentation. The
 * constructor schedules RunOpenJob in the background, which creates the output and passes the job
 * to FinishOpen on the main thread; m_Ready is set there, and decoding and presenting refuse to
 * work before it. After that DecodeStep fills the output's pool while PresentFrame takes frames
 * out. Seeks are only recorded by the caller, carried out by ApplyPendingSeek, and reported back
 * through a queue that Update drains before it checks for the end of the clip.
 */
#include "Modules/Video/Playback/VideoMediaPlayback.h"

#include <algorithm>
#include <cmath>
#include "Modules/Video/Media/VideoMedia.h"
#include "Modules/Video/Media/VideoMediaDescription.h"
#include "Modules/Video/Media/VideoMediaKind.h"
#include "Modules/Video/Playback/VideoMediaMemoryOutput.h"
#include "Modules/Video/Playback/VideoPlaybackEntryPoints.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// The largest time below the length a clip that does not loop shows at its end.
constexpr double kEndEpsilon = 2.220446049250313e-16;
// Reported while there is no medium, so that frame durations computed from it stay above zero.
constexpr float kDefaultFrameRate = 30.0f;
} // namespace

// Carries the open through both of its steps with its own copies of the paths, so the definition
// need not outlive the constructor. Whichever step ends the open deletes the job.
struct VideoOpenJob
{
    core::string mediaPath{kMemVideo};
    core::string importPath{kMemVideo};
    VideoMediaPlayback* playback = nullptr;
    VideoMediaReader* reader = nullptr;
    bool preferTexturePlanes = false;
    int32_t maxQueuedFrames = 16;
    uint64_t size = 0;
    uint64_t offset = 0;
    bool splitAlpha = false;

    // What the playback asks of the reader: the alpha layout it wants delivered.
    void FillRequest(PlainVideoMediaDescription& request) const
    {
        // Split alpha wins when both options are set.
        request.SetAlphaLayout(splitAlpha ? kVideoAlphaSplit : preferTexturePlanes ? kVideoAlphaPlanesWithoutSplit : kVideoAlphaNone);
    }
};

VideoMediaPlayback::VideoMediaPlayback(const VideoPlaybackDefinition& definition)
    : m_LoopPointCallback(definition.loopPoint), m_LoopPointUserData(definition.userData), m_FirstStepCallback(definition.firstStep),
      m_FirstStepUserData(definition.userData)
{
    int32_t kind = definition.mediaKind;
    if (kind == kVideoMediaUndetermined)
        kind = DetectMediaKind(definition.mediaPath);
    m_Reader = CreateVideoMedia(kind);
    if (!m_Reader)
    {
        // No job is scheduled here, so the fence stays empty and IsOpenJobDone answers true.
        m_Status.store(kVideoPlaybackOpenFailed, std::memory_order_release);
        return;
    }
    VideoOpenJob* job = TOVAN_NEW(VideoOpenJob, kMemVideo)();
    job->mediaPath = definition.mediaPath;
    job->importPath = definition.importPath;
    job->playback = this;
    job->reader = m_Reader;
    job->preferTexturePlanes = definition.preferTexturePlanes;
    job->maxQueuedFrames = definition.maxQueuedFrames;
    job->size = definition.size;
    job->offset = definition.offset;
    job->splitAlpha = definition.splitAlpha;
    // Every field is filled before this, because the job may start on another thread at once.
    m_OpenFence = GetBackgroundJobQueue()->ScheduleJob(&RunOpenJob, job);
}

VideoMediaPlayback::~VideoMediaPlayback()
{
    // The open job may still use the reader and the output: let it finish first. Its main-thread
    // step, when still queued, then sees the cancelled reader and leaves this playback alone.
    SyncJobFence(m_OpenFence);
    {
        Mutex::AutoLock lock(m_Lock);
        if (m_Reader)
        {
            // Until the open's main-thread step has run, the job owns the reader and destroys
            // it when it sees the cancellation.
            if (m_Ready || m_OpenFinished)
                DestroyVideoMedia(m_Reader);
            else
                m_Reader->Cancel();
            // A failed open has already cleared m_Reader, so the block above does not touch a
            // reader that is gone.
            m_Reader = nullptr;
        }
        if (m_Output)
            TOVAN_DELETE(m_Output, kMemVideo);
        m_Output = nullptr;
    }
    ReleaseAudioProviders();
}

// Covers the background step only: the fence can be done while FinishOpen is still waiting for the
// main thread.
bool VideoMediaPlayback::IsOpenJobDone() const
{
    return m_OpenFence.IsEmpty() || IsJobFenceDone(m_OpenFence);
}

void VideoMediaPlayback::RunOpenJob(void* userData)
{
    VideoOpenJob* job = static_cast<VideoOpenJob*>(userData);
    PlainVideoMediaDescription request;
    job->FillRequest(request);
    VideoMediaReader* reader = job->reader;
    if (!reader->Open(job->mediaPath, job->importPath, job->offset, job->size, 'r', &request))
    {
        // Asked before the reader is destroyed, as it cannot be asked afterwards.
        const bool cancelled = reader->IsCancelled();
        DestroyVideoMedia(reader);
        if (!cancelled)
        {
            // The pointer is cleared before the failed status is published with release order, so
            // a thread that acquires that status also sees the null reader.
            job->playback->m_Reader = nullptr;
            job->playback->m_Status.store(kVideoPlaybackOpenFailed, std::memory_order_release);
        }
        TOVAN_DELETE(job, kMemVideo);
        return;
    }
    if (reader->IsCancelled())
    {
        DestroyVideoMedia(reader);
        TOVAN_DELETE(job, kMemVideo);
        return;
    }
    // No medium of this player presents directly, so the frames always go through a pool.
    job->playback->m_Output = TOVAN_NEW(VideoMediaMemoryOutput, kMemVideo)(reader, job->preferTexturePlanes, uint32_t(std::max(job->maxQueuedFrames, 0)));
    // From here the job belongs to FinishOpen and must not be used in this function again.
    GetBackgroundJobQueue()->ScheduleMainThreadJob(&FinishOpen, job);
}

void VideoMediaPlayback::FinishOpen(void* userData)
{
    VideoOpenJob* job = static_cast<VideoOpenJob*>(userData);
    // A cancelled reader means the playback is gone: only the reader is left to destroy.
    if (!job->reader || job->reader->IsCancelled())
    {
        if (job->reader)
            DestroyVideoMedia(job->reader);
        TOVAN_DELETE(job, kMemVideo);
        return;
    }
    VideoMediaPlayback& playback = *job->playback;
    if (playback.m_DestroyWhenReady)
    {
        // Set before the destruction so that the destructor destroys the reader itself. Otherwise
        // it would merely cancel it and leave it to an open step that is already over.
        playback.m_Ready.store(true, std::memory_order_release);
        TOVAN_DELETE(job, kMemVideo);
        DestroyPlayback(&playback);
        return;
    }
    PlainVideoMediaDescription request;
    job->FillRequest(request);
    VideoMediaReader* reader = job->reader;
    if (!reader->CompleteOpen(job->mediaPath, job->importPath, job->offset, job->size, 'r', &request))
    {
        {
            // Output and reader pointers go together under the lock, so that another holder of it
            // does not find a deleted output.
            Mutex::AutoLock lock(playback.m_Lock);
            TOVAN_DELETE(playback.m_Output, kMemVideo);
            playback.m_Output = nullptr;
            playback.m_Reader = nullptr;
        }
        DestroyVideoMedia(reader);
        playback.m_Status.store(kVideoPlaybackOpenFailed, std::memory_order_release);
        TOVAN_DELETE(job, kMemVideo);
        return;
    }
    // Ownership of the reader passes to the playback here, even if the output fails below: the
    // destructor now destroys it instead of cancelling.
    playback.m_OpenFinished = true;
    reader->GetDescription()->GetSize(playback.m_Width, playback.m_Height);
    if (playback.m_Output && playback.m_Output->GetStatus() == kVideoOutputOk)
    {
        // m_Ready is stored with release order only after Start succeeds, so a thread that sees it
        // set also sees the picture size and the started output.
        playback.m_Output->Start();
        if (playback.m_Output->GetStatus() == kVideoOutputOk)
            playback.m_Ready.store(true, std::memory_order_release);
    }
    // Reached, for example, when Start reports a missing decode shader.
    if (!playback.m_Ready)
        playback.m_Status.store(kVideoPlaybackOpenFailed, std::memory_order_release);
    // Comes after the m_Ready store: the count and the configuration both go through ReadyMedia
    // and do nothing when it gives null.
    const uint16_t tracks = playback.GetAudioTrackCount();
    for (uint16_t track = 0; track < tracks; ++track)
        playback.ConfigureAudioTrack(track);
    TOVAN_DELETE(job, kMemVideo);
}

float VideoMediaPlayback::GetFrameRate()
{
    VideoMediaReader* media = ReadyMedia();
    return media ? media->GetDescription()->GetFrameRate() : kDefaultFrameRate;
}

float VideoMediaPlayback::GetLength()
{
    VideoMediaReader* media = ReadyMedia();
    return media ? float(media->GetLength()) : 0.0f;
}

uint64_t VideoMediaPlayback::GetFrameCount()
{
    VideoMediaReader* media = ReadyMedia();
    const int64_t count = media ? media->GetFrameCount() : 0;
    // A negative count becomes 0 rather than a huge unsigned number.
    return count > 0 ? uint64_t(count) : 0;
}

int32_t VideoMediaPlayback::GetAlphaLayout()
{
    VideoMediaReader* media = ReadyMedia();
    return media ? media->GetDescription()->GetAlphaLayout() : 0;
}

uint16_t VideoMediaPlayback::GetAudioTrackCount()
{
    VideoMediaReader* media = ReadyMedia();
    return media ? media->GetDescription()->GetAudioTrackCount() : 0;
}

core::string VideoMediaPlayback::GetAudioLanguageCode(uint16_t track)
{
    VideoMediaReader* media = ReadyMedia();
    return media ? media->GetDescription()->GetAudioLanguage(track) : core::string();
}

uint16_t VideoMediaPlayback::GetAudioChannelCount(uint16_t track)
{
    VideoMediaReader* media = ReadyMedia();
    return media ? media->GetDescription()->GetAudioChannelCount(track) : 0;
}

uint32_t VideoMediaPlayback::GetPixelAspectRatioNumerator()
{
    // Without a medium the ratio stays 1:1, meaning square pixels.
    int32_t numerator = 1, denominator = 1;
    if (VideoMediaReader* media = ReadyMedia())
        media->GetDescription()->GetPixelAspectRatio(numerator, denominator);
    return uint32_t(numerator);
}

uint32_t VideoMediaPlayback::GetPixelAspectRatioDenominator()
{
    int32_t numerator = 1, denominator = 1;
    if (VideoMediaReader* media = ReadyMedia())
        media->GetDescription()->GetPixelAspectRatio(numerator, denominator);
    return uint32_t(denominator);
}

// A stopped clip decodes until half the pool is ready, 8 of 16 frames, so that a start has
// pictures at hand. In any other state that is not playing, nothing more is wanted.
bool VideoMediaPlayback::WantsDecoding()
{
    return IsPlaying() || (m_Clock.GetState() == kVideoClockStopped && m_Output != nullptr && !m_Output->IsHalfFull());
}

bool VideoMediaPlayback::HasEnoughFramesBuffered()
{
    return m_Ready && m_Output && m_Output->IsHalfFull();
}

// The clock may run past the clip's length. A looping clip at 23 s with length 10 reads 3, and the
// length check keeps fmod from dividing by zero. Without looping the time is capped at the end.
double VideoMediaPlayback::GetTime()
{
    const double t = m_Clock.GetTime();
    const double length = GetLength();
    if (IsLooping())
        return length > 0.0 ? std::fmod(t, length) : t;
    return std::min(t, length - kEndEpsilon);
}

void VideoMediaPlayback::OnStop()
{
    // Before the open completes the output belongs to the open job.
    if (m_Ready && m_Output)
        m_Output->Flush();
}

// Without a medium the request is dropped and the completion is not called.
void VideoMediaPlayback::SeekToTime(double time, VideoSeekCompletionCallback completion, void* userData)
{
    if (VideoMediaReader* media = ReadyMedia())
        SeekToFrame(media->SecondsToFrame(time), completion, userData);
}

// Only records the request, which ApplyPendingSeek carries out. A second request made before that
// replaces the first, whose callback is then not called.
void VideoMediaPlayback::SeekToFrame(int64_t frame, VideoSeekCompletionCallback completion, void* userData)
{
    const int64_t last = int64_t(GetFrameCount()) - 1;
    // In a 300-frame clip 500 becomes 299 and -3 becomes 0. An empty clip gives 0 as well, so the
    // stored frame is never -1, the value that means no request.
    frame = std::max<int64_t>(std::min(frame, last), 0);
    Mutex::AutoLock lock(m_SeekRequestLock);
    m_SeekRequestCallback = completion;
    m_SeekRequestUserData = userData;
    m_SuppressSeekTime = false;
    m_PendingSeekFrame.store(frame, std::memory_order_release);
}

void VideoMediaPlayback::SeekKeepingClock(double time, VideoSeekCompletedCallback completed, void* userData)
{
    Seek(time, completed, userData);
    Mutex::AutoLock lock(m_SeekRequestLock);
    // Set after the seek is made, because SeekToFrame clears the flag for each new request.
    m_SuppressSeekTime = true;
}

void VideoMediaPlayback::AdvanceOneFrame()
{
    VideoMediaReader* media = ReadyMedia();
    if (!media)
        return;
    const double t = m_Clock.GetTime();
    const float rate = GetFrameRate();
    const double duration = rate > 0.0f ? 1.0 / rate : 0.0;
    m_Clock.SetTime(t + duration);
    // Both times are needed: the frame due at the old time is freed only if the new time, wrapped
    // or capped by GetTime, lies past it.
    if (m_Output)
        m_Output->ReleaseFramesBefore(*this, t, GetTime());
}

void VideoMediaPlayback::ApplyPendingSeek()
{
    // The request stays pending until the clip is ready, so a seek made with the open unfinished
    // is not lost here.
    if (!m_Ready || !m_Output)
        return;
    VideoSeekCompletion completion;
    int64_t frame;
    bool suppress;
    {
        // Frame, callback and flag are taken and cleared under one lock, so a request arriving
        // meanwhile cannot mix its callback with this frame.
        Mutex::AutoLock lock(m_SeekRequestLock);
        frame = m_PendingSeekFrame.load(std::memory_order_acquire);
        if (frame == -1)
            return;
        completion.callback = m_SeekRequestCallback;
        completion.userData = m_SeekRequestUserData;
        suppress = m_SuppressSeekTime;
        m_SeekRequestCallback = nullptr;
        m_SeekRequestUserData = nullptr;
        m_SuppressSeekTime = false;
        m_PendingSeekFrame.store(-1, std::memory_order_release);
    }
    // Frames decoded at the old position go first, or they would be shown after the seek.
    m_Output->Flush();
    // A failed seek reports -1, which also tells DrainSeekCompletions to leave the clock alone.
    completion.time = m_Reader->SeekToFrame(frame) ? m_Reader->FrameToSeconds(frame) : -1.0;
    // Uses the same mark to keep the clock running on after a skip-ahead; a callback given with it
    // receives -1 too.
    if (suppress)
        completion.time = -1.0;
    // The callback waits in this list until DrainSeekCompletions runs. No lock is taken here,
    // while that method swaps the list under m_Lock, so a caller on another thread has to hold
    // m_Lock.
    m_Completions.push_back(completion);
    m_CompletionsPending.store(true, std::memory_order_release);
}

// The flag is cleared only once the rewind succeeds, so a failed one is tried again on the next
// call.
void VideoMediaPlayback::ApplyLoopRestart()
{
    if (m_LoopRestart.load(std::memory_order_acquire) && m_Reader && m_Reader->Rewind())
        m_LoopRestart.store(false, std::memory_order_release);
}

// False means that nothing could be decoded: the clip is not ready or no frame is free. Reaching
// the end of the stream still gives true.
bool VideoMediaPlayback::DecodeStep()
{
    if (m_FirstStepCallback)
    {
        // The pointer is cleared before the call, so the callback runs once, even if it leads back
        // here.
        VideoEventCallback callback = m_FirstStepCallback;
        m_FirstStepCallback = nullptr;
        callback(m_FirstStepUserData);
    }
    if (!m_Ready || !m_Output)
        return false;
    int64_t frame = 0;
    if (!m_Output->DecodeNextFrame(*this, &frame))
        return false;
    // With a null frame VideoMediaMemoryOutput has no audio to give; its sound is pushed from
    // PresentFrame together with the picture.
    if (m_Clock.IsRunning())
        PushAudio(nullptr);
    // For an output that does not decode ahead, CheckEndOfClip asks for the rewind when the clock
    // wraps.
    if (!m_Output->DecodesAhead())
        return true;
    const uint64_t count = GetFrameCount();
    // In a looping 300-frame clip, index 299 asks for the rewind, so that decoding goes on from
    // the start well before the clock gets there. A single-frame clip is left out, and the 0
    // reported for a decode without a picture does not count.
    if (IsLooping() && count > 1 && frame != 0 && uint64_t(frame) >= count - 1)
        m_LoopRestart.store(true, std::memory_order_release);
    return true;
}

void VideoMediaPlayback::ConfigureAudioTrack(uint16_t track)
{
    VideoMediaReader* media = ReadyMedia();
    if (!media)
        return;
    const VideoMediaDescription& description = *media->GetDescription();
    const uint16_t channels = description.GetAudioChannelCount(track);
    const uint32_t rate = description.GetAudioSampleRate(track);
    // A track needs a usable format, must be enabled and must have somewhere to play. Otherwise
    // the reader is told to leave it out and no provider is made.
    const bool wanted = channels != 0 && rate != 0 && IsTrackEnabled(track) && HasTrackTarget(track);
    {
        // The reader is the decoding thread's meanwhile.
        Mutex::AutoLock lock(m_Lock);
        media->SetAudioTrackEnabled(track, wanted);
    }
    if (wanted)
        CreateTrackProvider(track, channels, rate);
}

void VideoMediaPlayback::PushAudio(void* frame)
{
    VideoMediaReader* media = m_Reader;
    if (!m_Output || !media)
        return;
    const uint16_t tracks = media->GetDescription()->GetAudioTrackCount();
    for (uint16_t track = 0; track < tracks; ++track)
    {
        if (!IsTrackEnabled(track))
            continue;
        const uint32_t free = GetTrackFreeFrames(track);
        dynamic_array<float>* block = m_Output->GetFrameAudio(frame, track, free);
        const uint16_t channels = media->GetDescription()->GetAudioChannelCount(track);
        // Zero channels must be caught before the division below.
        if (!block || block->empty() || channels == 0)
            continue;
        // The block counts single samples over all channels: 2048 values in stereo are 1024
        // frames, and at speed 2 just the first 512 of them are written. Speeds up to 1 keep the
        // whole block.
        uint32_t frames = uint32_t(block->size() / channels);
        // A faster picture keeps its sound in step by dropping the end of each block.
        const float speed = GetClockRate();
        if (speed > 1.0f)
            frames = uint32_t(double(frames) / speed);
        WriteTrackSamples(track, block->data(), frames);
    }
}

bool VideoMediaPlayback::PresentFrame(Texture* target, int64_t* frameIndex, double time)
{
    // While a seek is pending the ready frames still belong to the old position.
    if (HasPendingSeek() || !m_Ready || !m_Output)
        return false;
    VideoFrameHandle frame = nullptr;
    if (!m_Output->SelectFrame(*this, &frame, time) || !frame)
        return false;
    // Sound goes first, because presenting may recycle the frame and its audio with it.
    if (m_Clock.IsRunning())
        PushAudio(frame);
    int64_t presented = 0;
    if (!m_Output->PresentFrame(target, frame, *this, IsLoopRestartPending(), &presented))
        return false;
    if (frameIndex)
        *frameIndex = presented;
    return true;
}

bool VideoMediaPlayback::PresentEarliestFrame(Texture* target, int64_t* frameIndex)
{
    if (!m_Ready || !m_Output)
        return false;
    double earliest = 0.0;
    bool found = m_Output->GetEarliestReadyTime(&earliest);
    // Looks once more, since a frame may have become ready after the first try.
    if (!found && m_Output->IsHalfFull())
        found = m_Output->GetEarliestReadyTime(&earliest);
    // A clock already past the frame would make it count as late: with the clock at 2.0 and the
    // earliest frame at 0.5, selection runs at 0.5 and sees no delay.
    return found && PresentFrame(target, frameIndex, std::min(GetTime(), earliest));
}

void VideoMediaPlayback::DrainSeekCompletions()
{
    if (!m_CompletionsPending.load(std::memory_order_acquire))
        return;
    // The list is swapped out under the lock and the callbacks run after it is released, so they
    // can call methods that take m_Lock.
    dynamic_array<VideoSeekCompletion> completions(kMemVideo);
    {
        Mutex::AutoLock lock(m_Lock);
        completions.swap(m_Completions);
        m_CompletionsPending.store(false, std::memory_order_release);
    }
    // The last completion decides: 2.0 followed by 5.0 sets the clock to 5.0, and a final -1
    // leaves it as it is.
    double last = -1.0;
    for (const VideoSeekCompletion& completion : completions)
    {
        if (completion.callback)
            completion.callback(completion.userData, completion.time);
        last = completion.time;
    }
    if (last != -1.0)
    {
        // Forgets the earlier time, or a seek backwards from 8 to 2 would look like a loop in
        // CheckEndOfClip and fire the loop callback.
        m_LastTime = -1.0;
        m_Clock.SetTime(last);
    }
}

void VideoMediaPlayback::CheckEndOfClip()
{
    const double t = GetTime();
    if (IsLooping())
    {
        // The wrapped time falls only when the clock passes the loop point, for example from 9.98
        // to 0.01.
        if (m_LastTime > t)
        {
            if (m_Output && !m_Output->DecodesAhead())
                m_LoopRestart.store(true, std::memory_order_release);
            if (m_LoopPointCallback)
                m_LoopPointCallback(m_LoopPointUserData);
        }
    }
    else if (t >= GetLength() - kEndEpsilon && t != m_LastTime)
    {
        // Pausing comes before the callback, so a callback that starts playback again is not
        // undone. The comparison with m_LastTime keeps an unchanged end time from reporting the
        // end at every update.
        Pause();
        if (m_LoopPointCallback)
            m_LoopPointCallback(m_LoopPointUserData);
    }
    m_LastTime = t;
}

void VideoMediaPlayback::Update()
{
    RefreshAudioTargets();
    // Comes before the end check, so that the check sees the clock where a finished seek has put
    // it.
    DrainSeekCompletions();
    // Only an opened clip has an end to reach.
    if (m_Ready)
        CheckEndOfClip();
}

// Closes the medium and deletes the frames but keeps the reader and output objects, which the
// destructor frees. Before m_Ready is set the reader is still in use by the open, so it is not
// closed.
void VideoMediaPlayback::ReleaseResources()
{
    Mutex::AutoLock lock(m_Lock);
    if (m_Reader && m_Ready)
        m_Reader->CloseMedia();
    if (m_Output)
        m_Output->ReleaseFrames();
}
