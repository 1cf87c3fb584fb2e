#pragma once
// An opened medium as the playback engine sees it: its description, decoding frame after frame
// into images, seeking, rewinding for looping, and the decoded audio of its tracks. A reader
// has no lock: it is opened on one thread and afterwards used by one decoding thread at a time.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

class ImageReference;
class VideoMediaDescription;

// The frame a decode delivered.
struct VideoFrameInfo
{
    int64_t frame = 0;
    double time = 0.0;
};

class VideoMedia
{
public:
    virtual ~VideoMedia() = default;
    virtual VideoMediaDescription* GetDescription() = 0;
    virtual void SetAudioTrackEnabled(uint16_t track, bool enabled) = 0;
    virtual bool DecodeFrameToImage(ImageReference& image) = 0;
    // Hands over every sample decoded since the last call (interleaved) by exchanging buffers.
    virtual bool TakeAudioSamples(uint16_t track, dynamic_array<float>& samples) = 0;
    virtual bool SeekToTime(double seconds) = 0;
    virtual bool SeekToFrame(int64_t frame) = 0;
    virtual bool SeekToFrameAndDecode(int64_t frame, ImageReference& image) = 0;
    virtual bool SeekToTimeAndDecode(ImageReference& image, double seconds) = 0;
    virtual double GetLength() = 0;
    virtual int64_t GetFrameCount() = 0;
    virtual void GetFrameRange(int64_t& first, int64_t& count) = 0;
    virtual int64_t SecondsToFrame(double seconds) = 0;
    virtual double FrameToSeconds(int64_t frame) = 0;
    virtual core::string GetPath() = 0;
    // Operations of the interface that carry nothing in this player; every reader answers 0.
    virtual int32_t Reserved3() { return 0; }
    virtual int32_t Reserved11() { return 0; }
    virtual int32_t Reserved12() { return 0; }
    virtual int32_t Reserved13() { return 0; }
    virtual int32_t Reserved14() { return 0; }
    virtual int32_t Reserved21() { return 0; }
};

// A reader of one container kind: opening modes and the operations with their defaults.
class VideoMediaReader : public VideoMedia
{
public:
    // Mode 'r' reads; `request` (may be null) carries the playback's wishes (its alpha layout).
    virtual bool OpenPath(const core::string& path, char mode, const VideoMediaDescription* request) = 0;
    virtual bool OpenRange(const core::string&, uint64_t, uint64_t, char, const VideoMediaDescription*) { return false; }
    virtual bool Open(const core::string& path, const core::string& importPath, uint64_t offset, uint64_t size, char mode,
                      const VideoMediaDescription* request)
    {
        (void)importPath;
        return OpenRange(path, offset, size, mode, request);
    }
    virtual bool CompleteOpen(const core::string&, const core::string&, uint64_t, uint64_t, char, const VideoMediaDescription*) { return true; }
    virtual bool Close() = 0;
    virtual bool DecodeToRGBA(ImageReference* image, VideoFrameInfo* info) = 0;
    virtual bool DecodeToPlanes(ImageReference*, ImageReference*, ImageReference*, VideoFrameInfo*) { return false; }
    virtual bool SkipFrames(uint64_t) { return false; }
    virtual bool Rewind() { return false; }
    // Plain flag accesses from the main thread and the open job.
    virtual void Cancel() { m_Cancelled = 1; }
    virtual bool IsCancelled() { return m_Cancelled != 0; }
    // U and V come as two planes.
    virtual bool DeliversSeparatePlanes() { return true; }
    // Frames go through a buffering output.
    virtual bool CanPresentDirectly() { return false; }
    virtual void CloseMedia() = 0;

protected:
    int32_t m_Cancelled = 0;
};

// The decoding threads' hooks: their count and their start and stop notifications.
class VideoThreadHooks
{
public:
    virtual int32_t GetMaxThreadCount() = 0;
    virtual void OnThreadStarted(const char* name) = 0;
    virtual void OnThreadStopped() = 0;

protected:
    ~VideoThreadHooks() = default;
};

// The installed hooks; the built-in default (4 threads, silent notifications) when none is.
VideoThreadHooks* GetVideoThreadHooks();
void SetVideoThreadHooks(VideoThreadHooks* hooks);
void ResetVideoThreadHooks();

// A reader for the kind (only WebM has one here), null for the others.
VideoMediaReader* CreateVideoMedia(int32_t kind);
void DestroyVideoMedia(VideoMedia* media);
int32_t GetLiveWebMReaderCount();

// Reader-opening helpers: each answers the opened reader or null (a reader whose open fails is
// destroyed).
VideoMediaReader* OpenMediaReaderForRead(const core::string& path);
VideoMediaReader* OpenMediaReaderForWrite(const core::string& path);
VideoMediaReader* CreateMediaReader(int32_t kind, const core::string& path, uint64_t offset, uint64_t size, const VideoMediaDescription* request);
void DestroyMediaReader(VideoMediaReader* reader);

// Opening a reader of one fixed kind: reading passes `request` on, writing passes none.
typedef VideoMediaReader* (*FixedKindMediaOpener)(const core::string& path, const VideoMediaDescription* request);
const int kFixedKindMediaOpenerCount = 6;
// Kind 0 read, kind 0 write, kind 3 read, kind 3 write, kind 4 read, kind 4 write.
extern const FixedKindMediaOpener kFixedKindMediaOpeners[kFixedKindMediaOpenerCount];
