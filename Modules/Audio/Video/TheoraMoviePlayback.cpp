/*
 * Plays an Ogg movie from memory or from a download: Theora pictures go into a video texture and
 * Vorbis sound, as 16-bit samples, to an audio clip. A load finds the streams, reads their headers
 * and makes the decoders; Update then runs DecodeFrame, which feeds small chunks, decodes ahead
 * and shows a picture when the movie clock reaches it. That clock follows the sound while it plays
 * and real time otherwise. The movie's bytes are used in place, so they must stay valid while
 * loaded, and a download is locked around their use. Rewind is a cleanup followed by a new load.
 */
#include "Modules/Audio/Video/TheoraMoviePlayback.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/Video/BaseVideoTexture.h"
#include "Platform/Linux/RuntimeEnvironment.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/AudioDownloadStream.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
const int32_t kChunkBytes = 4096;
// A download is parsed once it holds this much.
const uint32_t kStreamLoadThreshold = 16384;
// The clip's queue holds 65,536 bytes at most: the sound lags the decoded position by that.
const double kQueuedAudioBytes = 65536.0;

double RealTimeSinceStartup()
{
    if (TimeManager* time = GetTimeManagerPtr())
        return time->GetRealtimeSinceStartup();
    return GetTimeSinceStartup();
}

// Rewind alone uses this clock; DecodeFrame replaces the start time with real time once playback
// begins.
double GameTime()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetCurTime() : RealTimeSinceStartup();
}

// The text after the first "DURATION=" user comment, or null.
const char* FindVorbisDurationComment(const vorbis_comment& comment)
{
    // The match is case-sensitive and the result points into the comment record: "DURATION=12.5"
    // gives "12.5", valid until the record is cleared.
    for (int i = 0; i < comment.comments; ++i)
    {
        const char* text = comment.user_comments[i];
        if (text != nullptr && comment.comment_lengths[i] >= 9 && std::strncmp(text, "DURATION=", 9) == 0)
            return text + 9;
    }
    return nullptr;
}

bool IsMovieSoundReady(AudioClip& clip)
{
    return clip.GetSound().IsValid();
}
} // namespace

// The largest whole number of 16-bit sample frames that fits: with 6 channels a frame is 12 bytes,
// so a limit of 1000 bytes would give 996. DecodeAudio depends on this: with a remainder smaller
// than a frame it would have room for 0 samples in a buffer not yet full, and would loop forever.
int32_t MovieAudioBufferSize(int32_t channels)
{
    if (channels <= 0)
        return 0;
    const int32_t frame = channels * 2;
    return frame * (kMovieAudioBufferBytes / frame);
}

// Rounds to the nearest integer by way of truncation towards zero: a scaled value of 10.7 becomes
// 11.2 and then 11, while -10.7 becomes -10.2, then about -11.2, and then -11.
int16_t MovieSampleToPcm16(float sample)
{
    float v = sample * 32767.0f + 0.5f;
    if (v < 0.0f)
        v -= 0.99999994f;
    // Far outside the range (or NaN) clamps before the conversion to an integer.
    if (!(v > -32768.0f))
        return -32768;
    if (v > 32767.0f)
        return 32767;
    return int16_t(std::clamp(int32_t(v), -32768, 32767));
}

// The info and comment records are initialised even without a movie, because a load and the
// destructor clear them unconditionally. The stream and decoder states stay zeroed until a load
// makes them, and the found and ready flags tell which of them are live.
TheoraMoviePlayback::TheoraMoviePlayback(BaseVideoTexture* texture) : m_Texture(texture)
{
    ogg_sync_init(&m_SyncState);
    std::memset(&m_Page, 0, sizeof(m_Page));
    std::memset(&m_TheoraStream, 0, sizeof(m_TheoraStream));
    std::memset(&m_VorbisStream, 0, sizeof(m_VorbisStream));
    std::memset(&m_TheoraState, 0, sizeof(m_TheoraState));
    std::memset(&m_VorbisState, 0, sizeof(m_VorbisState));
    std::memset(&m_VorbisBlock, 0, sizeof(m_VorbisBlock));
    theora_info_init(&m_TheoraInfo);
    theora_comment_init(&m_TheoraComment);
    vorbis_info_init(&m_VorbisInfo);
    vorbis_comment_init(&m_VorbisComment);
    // Allocated once at the largest size; MovieAudioBufferSize gives no more than this for any
    // channel count.
    m_AudioBuffer = static_cast<uint8_t*>(TOVAN_MALLOC(kMemAudioData, kMovieAudioBufferBytes));
}

TheoraMoviePlayback::~TheoraMoviePlayback()
{
    if (m_Loaded)
        Cleanup();
    // Clearing records already cleared is harmless: they hold nothing then.
    theora_info_clear(&m_TheoraInfo);
    theora_comment_clear(&m_TheoraComment);
    vorbis_comment_clear(&m_VorbisComment);
    vorbis_info_clear(&m_VorbisInfo);
    // The clip lets go first, so that it is not left pointing at a playback whose buffer is gone.
    DetachFromClip();
    TOVAN_FREE(kMemAudioData, m_AudioBuffer);
    ogg_sync_clear(&m_SyncState);
    SetDataSource(nullptr);
    m_Channel.Release();
}

// Holds one reference to the source. Setting the same source again must return early: releasing it
// first could drop the last reference before the new one is taken.
void TheoraMoviePlayback::SetDataSource(AudioDownloadStream* source)
{
    if (source == m_DataSource)
        return;
    if (m_DataSource != nullptr)
        m_DataSource->Release();
    m_DataSource = source;
    if (m_DataSource != nullptr)
        m_DataSource->AddRef();
}

void TheoraMoviePlayback::DetachFromClip()
{
    // Another playback may have taken over the clip since, and its link must stay.
    if (m_AudioClip != nullptr && m_AudioClip->GetMoviePlaybackIfLegacy() == this)
        m_AudioClip->SetMoviePlayback(nullptr);
    m_AudioClip = nullptr;
}

int TheoraMoviePlayback::GetMovieAudioChannelCount() const
{
    return m_AudioReady ? m_VorbisInfo.channels : 0;
}

int TheoraMoviePlayback::GetMovieAudioRate() const
{
    return m_AudioReady ? int(m_VorbisInfo.rate) : 0;
}

// Adds the rates the headers state, with 500000 for a Theora stream that names no target: that
// stream beside Vorbis at a nominal 128000 gives 628000. Vorbis without a nominal or upper rate
// adds nothing.
int TheoraMoviePlayback::GetMovieBitrate() const
{
    int bitrate = 0;
    if (m_VideoReady)
        bitrate += m_TheoraInfo.target_bitrate != 0 ? m_TheoraInfo.target_bitrate : 500000;
    if (m_AudioReady)
    {
        if (m_VorbisInfo.bitrate_nominal > 0)
            bitrate += int(m_VorbisInfo.bitrate_nominal);
        else if (m_VorbisInfo.bitrate_upper > 0)
            bitrate += int(m_VorbisInfo.bitrate_upper);
    }
    return bitrate;
}

// Makes no sound by itself: LoadMovieData creates the clip's stream, and only if the clip was set
// before the load.
void TheoraMoviePlayback::SetAudioClip(AudioClip* clip)
{
    m_AudioClip = clip;
    if (clip != nullptr)
        clip->SetMoviePlayback(this);
}

void TheoraMoviePlayback::SetAudioChannel(const SoundChannel& channel)
{
    m_Channel = channel;
    // SetLoop may have been called before there was a channel, so the setting is passed on here.
    if (SoundChannelInstance* instance = m_Channel.Get())
        instance->SetLoop(m_Loop);
}

void TheoraMoviePlayback::SetLoop(bool loop)
{
    m_Loop = loop;
    if (SoundChannelInstance* instance = m_Channel.Get())
        instance->SetLoop(loop);
}

// The answer chooses the clock in GetMovieTime and whether DecodeFrame decodes sound at all. A
// channel without a clip counts as silent.
bool TheoraMoviePlayback::IsAudioPlaying() const
{
    SoundChannelInstance* instance = m_AudioClip != nullptr ? m_Channel.Get() : nullptr;
    if (instance == nullptr)
        return false;
    bool playing = false;
    instance->isPlaying(&playing);
    return playing;
}

// Copies the next bytes into the Ogg buffer: 10000 bytes go in as 4096, 4096 and 1808. False means
// nothing was added; for a download a later call can succeed, once Update has read a larger size.
bool TheoraMoviePlayback::FeedChunk()
{
    if (m_Data == nullptr || m_ReadPosition >= m_Size)
        return false;
    const int32_t count = int32_t(std::min<uint64_t>(m_Size - m_ReadPosition, kChunkBytes));
    char* buffer = ogg_sync_buffer(&m_SyncState, kChunkBytes);
    if (buffer == nullptr)
        return false;
    std::memcpy(buffer, m_Data + m_ReadPosition, size_t(count));
    ogg_sync_wrote(&m_SyncState, count);
    m_ReadPosition += uint64_t(count);
    return true;
}

// The page is offered to both streams. Each refuses a page with another serial number, so no
// sorting is needed here.
void TheoraMoviePlayback::QueuePageToStreams()
{
    if (m_TheoraFound)
        ogg_stream_pagein(&m_TheoraStream, &m_Page);
    if (m_VorbisFound)
        ogg_stream_pagein(&m_VorbisStream, &m_Page);
}

// An Ogg file puts the first page of every stream before other pages. Each of these is tried as
// Theora and then as Vorbis in a temporary stream, and the first match of each kind is kept. True
// means the opening pages have ended; the two found flags tell what was among them.
bool TheoraMoviePlayback::FindStreams()
{
    m_ReadPosition = 0;
    for (;;)
    {
        if (!FeedChunk())
            return false;
        while (ogg_sync_pageout(&m_SyncState, &m_Page) > 0)
        {
            if (!ogg_page_bos(&m_Page))
            {
                // This page already carries data of one of the streams and would be lost if it
                // were not queued.
                QueuePageToStreams();
                return true;
            }
            ogg_stream_state test;
            if (ogg_stream_init(&test, ogg_page_serialno(&m_Page)) != 0)
                return false;
            ogg_packet packet;
            if (ogg_stream_pagein(&test, &m_Page) != 0 || ogg_stream_packetout(&test, &packet) != 1)
            {
                ogg_stream_clear(&test);
                return false;
            }
            if (!m_TheoraFound && theora_decode_header(&m_TheoraInfo, &m_TheoraComment, &packet) >= 0)
            {
                // The copy takes over the buffers the temporary stream allocated, so it must not
                // be cleared on this path.
                m_TheoraStream = test;
                m_TheoraFound = true;
            }
            else if (!m_VorbisFound && vorbis_synthesis_headerin(&m_VorbisInfo, &m_VorbisComment, &packet) >= 0)
            {
                m_VorbisStream = test;
                m_VorbisFound = true;
            }
            else
                ogg_stream_clear(&test);
        }
    }
}

// The decoder sizes its frame buffers by the identification header's frame size, so a few
// hundred bytes could claim hundreds of megabytes: a picture the device could not hold as a
// texture is refused before the decoder is made. Before the graphics capabilities exist the
// largest texture any device here offers is the limit.
static bool PictureFitsTheDevice(const theora_info& info)
{
    const int32_t kLargestDeviceTexture = 16384;
    const GraphicsCaps* caps = GetGraphicsCapsIfCreated();
    const uint32_t limit = uint32_t(std::max(caps != nullptr ? caps->maxTextureSize : kLargestDeviceTexture, 1));
    // The coded frame is the picture rounded up to whole 16-pixel blocks.
    const uint32_t codedLimit = (limit + 15u) & ~15u;
    // The frame sizes are the visible picture, the plain sizes the coded one. With a limit of 1080
    // the coded limit is 1088, so a picture 1080 high stored in 1088 rows still passes.
    if (info.frame_width <= limit && info.frame_height <= limit && info.width <= codedLimit && info.height <= codedLimit)
        return true;
    ErrorStringFormat("The movie's Theora picture of %u x %u is larger than the largest texture the device holds (%u); the movie is not loaded.",
                      unsigned(std::max(info.frame_width, info.width)), unsigned(std::max(info.frame_height, info.height)), limit);
    return false;
}

// Keeps the pointer and not a copy, so the data must outlive the load. Failures while reading the
// headers or making the picture decoder end in Cleanup, which leaves the playback unloaded but
// able to load again.
bool TheoraMoviePlayback::LoadMovieData(const uint8_t* data, uint64_t size)
{
    if (m_Loaded)
        Cleanup();
    if (data == nullptr)
    {
        ErrorString("MoviePlayback::LoadMovieData got NULL!");
        return false;
    }
    // Cleared before they are initialised, because initialising overwrites the pointers and would
    // leak what they hold.
    theora_info_clear(&m_TheoraInfo);
    theora_comment_clear(&m_TheoraComment);
    vorbis_comment_clear(&m_VorbisComment);
    vorbis_info_clear(&m_VorbisInfo);
    theora_info_init(&m_TheoraInfo);
    theora_comment_init(&m_TheoraComment);
    vorbis_info_init(&m_VorbisInfo);
    vorbis_comment_init(&m_VorbisComment);
    // Bytes of an earlier load must not run into this one's pages.
    ogg_sync_reset(&m_SyncState);
    m_Loaded = true;
    m_Data = data;
    m_Size = size;
    int theoraHeaders = 0;
    int vorbisHeaders = 0;
    if (!FindStreams())
    {
        Cleanup();
        return false;
    }
    theoraHeaders = m_TheoraFound ? 1 : 0;
    vorbisHeaders = m_VorbisFound ? 1 : 0;

    ogg_packet packet;
    // Theora and Vorbis both have three header packets, and FindStreams has read the first. Each
    // pass takes the packets already queued, then a page already buffered, and feeds new bytes
    // only when no page is complete. Packets beyond the headers stay queued for DecodeFrame.
    while ((m_TheoraFound && theoraHeaders < 3) || (m_VorbisFound && vorbisHeaders < 3))
    {
        while (m_TheoraFound && theoraHeaders < 3)
        {
            const int result = ogg_stream_packetout(&m_TheoraStream, &packet);
            if (result == 0)
                break;
            // A negative result is a gap in the stream. Playback can skip one, but a missing
            // header leaves the decoder unusable.
            if (result < 0 || theora_decode_header(&m_TheoraInfo, &m_TheoraComment, &packet) != 0)
            {
                PrintConsole("Error parsing Theora stream headers; corrupt stream?\n");
                Cleanup();
                return false;
            }
            ++theoraHeaders;
        }
        while (m_VorbisFound && vorbisHeaders < 3)
        {
            const int result = ogg_stream_packetout(&m_VorbisStream, &packet);
            if (result == 0)
                break;
            if (result < 0 || vorbis_synthesis_headerin(&m_VorbisInfo, &m_VorbisComment, &packet) != 0)
            {
                PrintConsole("Error parsing Vorbis stream headers; corrupt stream?\n");
                Cleanup();
                return false;
            }
            ++vorbisHeaders;
        }
        if ((!m_TheoraFound || theoraHeaders >= 3) && (!m_VorbisFound || vorbisHeaders >= 3))
            break;
        if (ogg_sync_pageout(&m_SyncState, &m_Page) > 0)
            QueuePageToStreams();
        else if (!FeedChunk())
        {
            std::fputs("End of file while searching for codec headers.\n", stderr);
            Cleanup();
            return false;
        }
    }

    if (m_TheoraFound)
    {
        if (!PictureFitsTheDevice(m_TheoraInfo))
        {
            Cleanup();
            return false;
        }
        if (theora_decode_init(&m_TheoraState, &m_TheoraInfo) != 0)
        {
            PrintConsole("Error parsing Theora stream headers; corrupt stream?\n");
            Cleanup();
            return false;
        }
        // Set only after the decoder exists, since Cleanup goes by this flag when it clears the
        // decoder.
        m_VideoReady = true;
        char durationTag[] = "DURATION";
        if (const char* value = theora_comment_query(&m_TheoraComment, durationTag, 0))
            std::sscanf(value, "%f", &m_Duration);
    }
    if (m_VorbisFound)
    {
        vorbis_synthesis_init(&m_VorbisState, &m_VorbisInfo);
        vorbis_block_init(&m_VorbisState, &m_VorbisBlock);
        m_AudioBufferSize = MovieAudioBufferSize(m_VorbisInfo.channels);
        // Read after the Theora tag, so the Vorbis duration wins when both are given. Text that is
        // not a number leaves the duration as it was.
        if (const char* value = FindVorbisDurationComment(m_VorbisComment))
            std::sscanf(value, "%f", &m_Duration);
        m_AudioReady = true;
    }
    else
        m_AudioBufferSize = 0;

    // The read position is not reset with the rest: the bytes before it are already in the Ogg
    // buffers or the streams.
    m_Started = false;
    m_FrameWaiting = false;
    m_AudioBufferFull = false;
    m_EndOfData = false;
    m_AudioFill = 0;
    m_BufferedGranule = -1;
    m_FrameTime = 0.0;
    m_LastClock = 0.0;
    m_AudioTimeBase = 0.0;

    // After a rewind the clip's sound is normally still valid and is kept; the stream is made only
    // when there is none.
    if (m_AudioClip != nullptr && m_AudioReady && m_VorbisInfo.channels >= 1 && !IsMovieSoundReady(*m_AudioClip))
    {
        m_AudioClip->InitStream(nullptr, "", this, false, false, 0);
        return IsMovieSoundReady(*m_AudioClip);
    }
    return true;
}

// The source is kept even when this returns false, and the caller can try again as more arrives:
// 10000 bytes are refused while the download runs and accepted once it has finished. The lock
// covers the whole load because the headers are read straight from the source's memory.
bool TheoraMoviePlayback::LoadMovieDataFromStream(AudioDownloadStream* source)
{
    SetDataSource(source);
    if (source == nullptr)
        return false;
    source->Lock();
    // A finished download shorter than the threshold is the whole movie: it loads too.
    if (source->GetDownloadedBytes() < kStreamLoadThreshold && !source->IsFinished())
    {
        source->Unlock();
        return false;
    }
    const bool loaded = LoadMovieData(source->GetData(), source->GetDownloadedBytes());
    source->Unlock();
    return loaded;
}

// The flags tell which states exist, so a load that failed halfway can be undone too. The order
// matters: the Vorbis block goes before its decoder, and the info records go last because the
// decoders refer to them. The data pointer and size survive, which lets Rewind load the same movie
// again.
void TheoraMoviePlayback::Cleanup()
{
    if (m_AudioReady)
    {
        vorbis_block_clear(&m_VorbisBlock);
        vorbis_dsp_clear(&m_VorbisState);
    }
    if (m_VorbisFound)
        ogg_stream_clear(&m_VorbisStream);
    if (m_VideoReady)
        theora_clear(&m_TheoraState);
    // The shown picture lived in the decoder's buffers.
    m_ShownLuma = nullptr;
    m_ShownLumaStride = 0;
    if (m_TheoraFound)
        ogg_stream_clear(&m_TheoraStream);
    vorbis_comment_clear(&m_VorbisComment);
    vorbis_info_clear(&m_VorbisInfo);
    theora_comment_clear(&m_TheoraComment);
    theora_info_clear(&m_TheoraInfo);
    // The cleared records read as zeros until the next load initialises them again.
    m_Loaded = false;
    m_AudioReady = false;
    m_VorbisFound = false;
    m_VideoReady = false;
    m_TheoraFound = false;
}

// Starts over by reading the headers again. The playing flag is left alone, so a looping movie
// runs on while a stopped one waits for Play.
void TheoraMoviePlayback::Rewind()
{
    if (m_Loaded)
        Cleanup();
    ogg_sync_reset(&m_SyncState);
    if (m_DataSource != nullptr)
    {
        m_DataSource->Lock();
        // The download may have grown or moved since the last update, so the pointer and size are
        // read anew under the lock.
        m_Data = m_DataSource->GetData();
        m_Size = m_DataSource->GetDownloadedBytes();
    }
    LoadMovieData(m_Data, m_Size);
    if (m_DataSource != nullptr)
        m_DataSource->Unlock();
    m_StartTime = GameTime();
}

// Decodes nothing itself; Update does that while the flag is set. The time spent paused needs no
// correction here, because GetMovieTime limits how far its clock can jump.
void TheoraMoviePlayback::Play()
{
    m_Playing = true;
    if (SoundChannelInstance* instance = m_AudioClip != nullptr ? m_Channel.Get() : nullptr)
    {
        instance->SetPaused(false);
        instance->UpdatePauseState();
    }
}

void TheoraMoviePlayback::Pause()
{
    m_Playing = false;
    if (SoundChannelInstance* instance = m_Channel.Get())
    {
        instance->SetPaused(true);
        instance->UpdatePauseState();
    }
}

// The queue is emptied as well, so that sound from the old position is not heard when playback
// starts again.
void TheoraMoviePlayback::StopSound()
{
    if (SoundChannelInstance* instance = m_Channel.Get())
    {
        instance->Stop();
        m_Channel.Release();
    }
    if (m_AudioClip != nullptr)
        m_AudioClip->ClearQueue();
}

// Unlike Pause, this gives up the channel and returns to the start of the movie.
void TheoraMoviePlayback::Stop()
{
    m_Playing = false;
    StopSound();
    Rewind();
}

// To be called regularly while the movie plays. True means a picture came due and the texture had
// an image buffer to take it.
bool TheoraMoviePlayback::Update()
{
    if (!(m_VideoReady || m_AudioReady) || !m_Playing)
        return false;
    // A download still arriving keeps its bytes in place while they are decoded.
    if (m_DataSource != nullptr)
    {
        m_DataSource->Lock();
        m_Data = m_DataSource->GetData();
        m_Size = m_DataSource->GetDownloadedBytes();
    }
    const bool frame = DecodeFrame();
    if (m_DataSource != nullptr)
        m_DataSource->Unlock();
    const bool written = frame && m_Texture != nullptr && m_Texture->GetImageBuffer() != nullptr;
    // Running out of bytes ends the movie only when no more can come. While a download is still
    // running, the flag just stays set until DecodeFrame completes another page.
    if (m_EndOfData && (m_DataSource == nullptr || m_DataSource->IsFinished()))
    {
        if (m_Loop)
            Rewind();
        else
        {
            m_Playing = false;
            StopSound();
        }
    }
    return written;
}

// Gives the movie position in seconds. Both clocks store their reading in m_LastClock, so when the
// sound stops the real-time clock carries on from where the sound had brought it.
double TheoraMoviePlayback::GetMovieTime(bool audioPlaying)
{
    if (m_AudioReady && audioPlaying)
    {
        if (!m_Started)
            return 0.0;
        const double rate = double(m_VorbisInfo.rate);
        const double elapsed = RealTimeSinceStartup() - m_StartTime - m_AudioTimeBase;
        // The decoded position is ahead of what is heard by the queued bytes. For 44100 Hz stereo
        // that is 65536 / 176400, about 0.37 s: with 88200 samples decoded 0.1 s ago, the clock
        // reads 2.0 - 0.37 + 0.1 = 1.73.
        const double latency = kQueuedAudioBytes / (2.0 * rate * double(m_VorbisInfo.channels));
        const double position = std::max(0.0, double(m_BufferedGranule) / rate);
        m_LastClock = position - latency + elapsed;
        return m_LastClock;
    }
    // Before the start the start time is not yet this clock's origin (a rewind leaves the game
    // time there): reading it then would move the first frames' clock on before any is shown.
    if (!m_Started)
        return 0.0;
    TimeManager* time = GetTimeManagerPtr();
    // With a fixed capture rate the game time steps evenly per frame, however long rendering
    // takes, and the movie has to follow it.
    const double now = time != nullptr && time->GetCaptureFramerate() > 0 ? time->GetCurTime() : RealTimeSinceStartup();
    double t = now - m_StartTime;
    // The clock never runs backwards and never jumps more than 0.1 s per reading (a pause, a
    // stalled frame). A reading behind the last one holds the clock where it is: turning it into
    // a jump forward would drop the frames due meanwhile.
    if (t > m_LastClock + 0.1)
    {
        // The origin moves along with the reading, so that later readings go on from there: after
        // a last clock of 2.0, a reading of 5.0 moves the start by 2.9 and returns 2.1.
        m_StartTime += t - m_LastClock - 0.1;
        t = m_LastClock + 0.1;
    }
    else if (t < m_LastClock)
    {
        // A reading of 1.5 after 2.0 moves the start back by 0.5, so the next one counts on from
        // 2.0.
        m_StartTime -= m_LastClock - t;
        t = m_LastClock;
    }
    m_LastClock = t;
    return t;
}

// Fills the buffer with interleaved samples until it is full or the queued packets run out. A
// partly filled buffer is kept and continued on the next call.
void TheoraMoviePlayback::DecodeAudio()
{
    const int32_t channels = m_VorbisInfo.channels;
    while (m_AudioReady && !m_AudioBufferFull)
    {
        float** planes = nullptr;
        const int available = vorbis_synthesis_pcmout(&m_VorbisState, &planes);
        if (available > 0)
        {
            // Room is counted in whole sample frames: 100 free bytes in stereo hold 25.
            const int room = int((uint32_t(m_AudioBufferSize - m_AudioFill) / 2u) / uint32_t(channels));
            const int count = std::min(available, room);
            int16_t* out = reinterpret_cast<int16_t*>(m_AudioBuffer) + m_AudioFill / 2;
            for (int frame = 0; frame < count; ++frame)
                for (int channel = 0; channel < channels; ++channel)
                    *out++ = MovieSampleToPcm16(planes[channel][frame]);
            // Only the samples copied are marked as read; the rest stay in the decoder for the
            // next buffer.
            vorbis_synthesis_read(&m_VorbisState, count);
            m_AudioFill += count * channels * 2;
            if (m_AudioFill >= m_AudioBufferSize)
                m_AudioBufferFull = true;
            // The decoder's position is the end of what it has decoded, including samples not yet
            // copied: at 48000 with 1024 available and 400 taken, the buffer ends at 48000 - 1024
            // + 400 = 47376. While that position is unknown, the copied samples are simply added
            // up.
            if (m_VorbisState.granulepos >= 0)
                m_BufferedGranule = m_VorbisState.granulepos - available + count;
            else
                m_BufferedGranule += count;
            // Notes when the position above was reached, so that GetMovieTime can add the time
            // passed since then.
            m_AudioTimeBase = RealTimeSinceStartup() - m_StartTime;
            continue;
        }
        ogg_packet packet;
        if (ogg_stream_packetout(&m_VorbisStream, &packet) <= 0)
            return;
        // A packet that does not decode is skipped and the loop goes on with the next.
        if (vorbis_synthesis(&m_VorbisBlock, &packet) == 0)
            vorbis_synthesis_blockin(&m_VorbisState, &m_VorbisBlock);
    }
}

// The buffer is emptied only if the clip accepts it whole. Otherwise it stays full, which holds
// back further decoding until a later attempt succeeds.
void TheoraMoviePlayback::QueueAudio()
{
    if (m_AudioClip != nullptr && m_AudioClip->QueueAudioData(m_AudioBuffer, unsigned(m_AudioBufferSize)))
    {
        m_AudioFill = 0;
        m_AudioBufferFull = false;
    }
}

// Each pass tops up the sound buffer, decodes until a picture waits, feeds a chunk if either side
// lacks data, and then queues sound and shows the picture if it is due. Before the start the
// passes only fill the buffers. Afterwards the call ends when a picture was shown, when nothing
// more is needed, or when the bytes have run out.
bool TheoraMoviePlayback::DecodeFrame()
{
    // Asked once, so that the whole call uses the same clock.
    const bool audioPlaying = IsAudioPlaying();
    if (m_Data == nullptr && !m_VideoReady && !m_AudioReady)
        return false;
    bool shown = false;
    for (;;)
    {
        if (m_AudioReady && audioPlaying && !m_AudioBufferFull)
            DecodeAudio();

        while (m_VideoReady && !m_FrameWaiting)
        {
            ogg_packet packet;
            const int result = ogg_stream_packetout(&m_TheoraStream, &packet);
            if (result == 0)
                break;
            // A gap in the stream: the next packet follows.
            if (result < 0)
                continue;
            if (theora_decode_packetin(&m_TheoraState, &packet) != 0)
                continue;
            // Late pictures go through the decoder too, because the following ones are coded as
            // changes to them.
            m_FrameTime = theora_granule_time(&m_TheoraState, m_TheoraState.granulepos);
            // A frame already late is decoded and dropped.
            if (m_FrameTime >= GetMovieTime(audioPlaying))
                m_FrameWaiting = true;
        }

        const bool audioWantsData = m_AudioReady && audioPlaying && !m_AudioBufferFull;
        const bool audioHoldsFullBuffer = m_AudioReady && audioPlaying && m_AudioBufferFull;
        // The end is reached only when the bytes are used up and neither a waiting picture nor a
        // full sound buffer is left to deliver.
        if (!m_FrameWaiting && !audioHoldsFullBuffer && m_ReadPosition >= m_Size)
        {
            m_EndOfData = true;
            return false;
        }
        bool fed = false;
        // Sound that is not playing asks for no bytes, so a silent movie is fed only as its
        // pictures need it.
        if ((!m_FrameWaiting && m_VideoReady) || audioWantsData)
        {
            fed = FeedChunk();
            if (fed)
                while (ogg_sync_pageout(&m_SyncState, &m_Page) > 0)
                {
                    // A chunk may complete no page or several, and whatever it completes is queued
                    // before the next pass looks for packets. New data also takes back an earlier
                    // end of data.
                    QueuePageToStreams();
                    m_EndOfData = false;
                }
        }

        if (m_Started && audioHoldsFullBuffer)
            QueueAudio();

        if (m_Started && m_FrameWaiting && GetMovieTime(audioPlaying) >= m_FrameTime)
        {
            yuv_buffer picture;
            // Without an image buffer the picture is still used up below, so the movie keeps its
            // pace; Update then reports that nothing was written.
            if (m_Texture != nullptr && m_Texture->GetImageBuffer() != nullptr && theora_decode_YUVout(&m_TheoraState, &picture) == 0)
            {
                YCbCrFrame frame;
                frame.y = picture.y;
                frame.cb = picture.u;
                frame.cr = picture.v;
                frame.width = int32_t(m_TheoraInfo.frame_width);
                frame.height = int32_t(m_TheoraInfo.frame_height);
                frame.yStride = picture.y_stride;
                frame.uvStride = picture.uv_stride;
                frame.offsetX = int32_t(m_TheoraInfo.offset_x);
                frame.offsetY = int32_t(m_TheoraInfo.offset_y);
                frame.uvStep = 1;
                // The pair row of an odd last row would lie past a picture that ends at the
                // plane's edge: that row is left out rather than read from outside the plane.
                if ((frame.height & 1) != 0 && int64_t(frame.offsetY) + frame.height >= picture.y_height)
                    frame.height -= 1;
                // The sums are made in 64 bits so that they cannot overflow. A picture reaching
                // outside the decoded plane is not converted.
                if (int64_t(frame.offsetX) + frame.width <= picture.y_width && int64_t(frame.offsetY) + frame.height <= picture.y_height)
                {
                    m_Texture->ConvertYCbCr420(frame);
                    // Points at the first visible pixel in the decoder's own plane: offsets 4 and
                    // 8 with a stride of 672 give 8 * 672 + 4 = 5380 bytes in. Cleanup must reset
                    // it, as the decoder owns that memory.
                    m_ShownLuma = frame.y + ptrdiff_t(frame.offsetY) * frame.yStride + frame.offsetX;
                    m_ShownLumaStride = frame.yStride;
                }
            }
            m_FrameWaiting = false;
            shown = true;
        }

        // Worked out again because showing a picture has just freed its place.
        const bool bufferEmpty = (!m_FrameWaiting && m_VideoReady) || audioWantsData;
        // Nothing more arrives this frame: waiting for bytes here would never end.
        const bool starved = bufferEmpty && !fed && m_ReadPosition >= m_Size;
        if (m_Started)
        {
            if (!shown && bufferEmpty && !starved)
                continue;
            return shown;
        }
        // Playback does not start until the buffers are filled or the bytes run out.
        if (bufferEmpty && m_ReadPosition < m_Size)
            continue;
        // The clock starts only now, so the time spent filling the buffers does not make the first
        // pictures late.
        m_StartTime = RealTimeSinceStartup();
        m_Started = true;
        // Otherwise one more pass follows, in which a first picture that is already due can be
        // shown within this same call.
        if (shown || starved)
            return shown;
    }
}
