/*
 * Joins a movie player to a video texture. LoadMovie feeds the player from the download or the
 * stored bytes and sizes the image to the pictures; Update then uploads the image whenever the
 * player reports a new one. Play, Pause and Stop drive both the player and the base class's
 * playing flag. A download has to be attached through InitStream before AwakeFromLoad, because
 * waking up already loads.
 */
#include "Modules/Audio/Video/MovieTexture.h"
#include <cmath>
#include "Runtime/Core/Modules/AudioDownloadStream.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(MovieTexture, {.persistentTypeID = 152})

MovieTexture::MovieTexture(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode), m_MovieData(kMemTexture), m_Playback(this)
{
    m_TextureSettings.m_WrapU = 1;
    m_TextureSettings.m_WrapV = 1;
    m_TextureSettings.m_WrapW = 1;
}

MovieTexture::~MovieTexture()
{
    // Gives back the reference that InitStream took on the download.
    if (m_DataSource != nullptr)
        m_DataSource->Release();
    m_DataSource = nullptr;
}

template<class TransferFunction>
void MovieTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The loop flag lives in the player, so it travels through a local and is written back only
    // when the transfer reads.
    bool loop = m_Playback.GetLoop();
    transfer.Transfer(loop, "m_Loop");
    transfer.Align();
    if constexpr (TransferFunction::kIsReading)
        m_Playback.SetLoop(loop);
    transfer.Transfer(m_AudioClip, "m_AudioClip", kNotEditableMask);
    transfer.Transfer(m_MovieData, "m_MovieData", kHideInEditorMask);
    transfer.Align();
    transfer.Transfer(m_ColorSpace, "m_ColorSpace", kHideInEditorMask);
}

IMPLEMENT_TRANSFERS(MovieTexture)

void MovieTexture::MainThreadCleanup()
{
    if (m_Playback.IsLoaded())
        m_Playback.Cleanup();
    // Runs even when nothing is loaded, because SetAudioClip may have attached a clip without any
    // movie data having arrived.
    m_Playback.DetachFromClip();
    Super::MainThreadCleanup();
}

void MovieTexture::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (m_AudioClip.GetInstanceID() != kInstanceIDNone)
        if (AudioClip* clip = m_AudioClip.Get())
            m_Playback.SetAudioClip(clip);
    LoadMovie();
}

void MovieTexture::LoadMovie()
{
    // An attached download takes precedence over the stored bytes.
    if (m_DataSource != nullptr)
        m_Playback.LoadMovieDataFromStream(m_DataSource);
    else
        m_Playback.LoadMovieData(m_MovieData.data(), m_MovieData.size());
    // A movie with sound only skips this and gets no image. InitVideoMemory does not free an older
    // image, so the release comes first.
    if (m_Playback.IsVideoReady())
    {
        ReleaseVideoMemory();
        InitVideoMemory(m_Playback.GetMovieWidth(), m_Playback.GetMovieHeight());
    }
}

bool MovieTexture::IsReadyToPlay()
{
    // A download may have been too short to load earlier, so each query tries again.
    if (!IsLoaded())
    {
        LoadMovie();
        if (!IsLoaded())
            return false;
    }
    if (m_DataSource == nullptr)
        return true;
    m_DataSource->Lock();
    if (m_Playback.GetDuration() <= 0.0f)
    {
        // Nothing measured yet: an estimate from no progress would be a division by zero.
        const float progress = m_DataSource->GetProgress();
        const int bitrate = m_Playback.GetMovieBitrate();
        // Estimates the whole size from the part received, then divides by bytes per second. With
        // 1,000,000 bytes at progress 0.25 the file is 4,000,000 bytes; at 800,000 bits per
        // second, or 100,000 bytes, that makes 40 seconds.
        if (progress > 0.0f && bitrate > 0)
            m_Playback.SetDuration(float(std::trunc(double(m_DataSource->GetDownloadedBytes()) / double(progress)) / (double(bitrate) / 8.0)));
    }
    const double timeLeft = m_DataSource->GetEstimatedTimeLeft();
    m_DataSource->Unlock();
    // A 40 second movie is ready once less than 44 seconds of download remain. While the duration
    // is still 0, no estimate of zero or more passes.
    return timeLeft < double(m_Playback.GetDuration()) * 1.1;
}

void MovieTexture::InitStream(AudioDownloadStream* source)
{
    // Besides saving work, this keeps the Release below from dropping the last reference to the
    // very stream about to be kept.
    if (source == m_DataSource)
        return;
    if (m_DataSource != nullptr)
        m_DataSource->Release();
    m_DataSource = source;
    if (source == nullptr)
    {
        m_AudioClip = PPtr<AudioClip>();
        Stop();
        return;
    }
    source->AddRef();
    AudioClip* clip = NewObject<AudioClip>();
    m_AudioClip = PPtr<AudioClip>(clip);
    clip->Reset();
    m_Playback.SetAudioClip(clip);
}

void MovieTexture::SetMovieData(const uint8_t* data, size_t size)
{
    // Only stores a copy of the bytes; the player sees them at the next LoadMovie without a
    // download.
    m_MovieData.assign(data, data + size);
}

void MovieTexture::SetMovieAudioClip(AudioClip* clip)
{
    m_AudioClip = PPtr<AudioClip>(clip);
    if (clip != nullptr)
        m_Playback.SetAudioClip(clip);
}

void MovieTexture::Update()
{
    if (IsLoaded() && m_Playback.Update())
        UploadTextureData();
}

void MovieTexture::Play()
{
    if (!IsLoaded())
        LoadMovie();
    // The base flag is set only for a loaded movie, so a failed load leaves the texture out of the
    // playing state.
    if (IsLoaded())
    {
        m_Playback.Play();
        BaseVideoTexture::Play();
    }
}

void MovieTexture::Pause()
{
    if (IsLoaded())
        m_Playback.Pause();
    BaseVideoTexture::Pause();
}

void MovieTexture::Stop()
{
    if (IsLoaded())
        m_Playback.Stop();
    BaseVideoTexture::Stop();
}

bool MovieTexture::IsPlaying() const
{
    // The answer comes from the player rather than the base flag, so a movie that the player has
    // ended stops counting as playing.
    return IsLoaded() && m_Playback.IsPlaying();
}

void MovieTexture::UnloadFromGfxDevice(bool)
{
    if (!IsLoaded())
        return;
    // Only the GPU texture goes; the CPU image stays, which lets UploadToGfxDevice restore the
    // texture from it.
    if (GfxDevice* device = GetThreadOrMainGfxDevice())
        device->DeleteTexture(GetTextureID());
}

void MovieTexture::UploadToGfxDevice()
{
    // A movie without pictures has no texture to bring back.
    if (!m_Playback.IsVideoReady())
        return;
    // The kept image is reused only if it still has the movie's size; otherwise a new one is made.
    if (GetImageBuffer() != nullptr && GetDataWidth() == m_Playback.GetMovieWidth() && GetDataHeight() == m_Playback.GetMovieHeight())
        ReuploadImage();
    else
    {
        ReleaseVideoMemory();
        InitVideoMemory(m_Playback.GetMovieWidth(), m_Playback.GetMovieHeight());
    }
    UploadTextureData();
}

MovieTexture* CreateMovieTexture(AudioDownloadStream* source)
{
    if (source == nullptr)
        return nullptr;
    MovieTexture* texture = NewObject<MovieTexture>();
    texture->Reset();
    // Must precede AwakeFromLoad, whose LoadMovie would otherwise turn to the stored bytes, which
    // are empty in a new texture.
    texture->InitStream(source);
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return texture;
}
