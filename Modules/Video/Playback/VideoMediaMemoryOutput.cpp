/*
 * Buffers the pictures a reader decodes and hands them on, either as whole RGBA images or as
 * separate one-byte planes. DecodeNextFrame takes a free pool frame, fills picture, time and
 * audio, and marks it ready; SelectFrame later finds the ready frame that suits a time, and
 * PresentFrame copies it out and recycles it while playing. The pool is what both sides share, and
 * the layout fixed in the constructor decides which decode and present path runs. In plane mode
 * Start has to run before a frame is presented, as it creates the textures the planes are copied
 * into.
 */
#include "Modules/Video/Playback/VideoMediaMemoryOutput.h"

#include <algorithm>
#include <cmath>
#include "Modules/Video/Media/VideoMedia.h"
#include "Modules/Video/Media/VideoMediaDescription.h"
#include "Modules/Video/Playback/VideoDecodePasses.h"
#include "Modules/Video/Playback/VideoMediaPlayback.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/PPtr.h"

namespace
{
// How late a frame may be shown, and how far behind decoding may fall before the output skips,
// in frames at 30 frames per second.
constexpr double kLateFrames = 5.0;
constexpr double kFarFrames = 20.0;
constexpr double kReferenceRate = 30.0;
// A frame's time counts as reached a hundredth of a frame early, against rounding.
constexpr double kSelectEarly = 0.01;
constexpr uint32_t kPlaneHideFlags = 61;

// Zero without a medium or a positive rate; each span and limit computed from it is then zero too.
double FrameDuration(VideoMedia* media)
{
    const double rate = media ? media->GetDescription()->GetFrameRate() : 0.0;
    return rate > 0.0 ? 1.0 / rate : 0.0;
}

// `frames` frames at 30 fps, scaled by the playback's speed and frame rate.
double FrameSpan(VideoMediaPlayback& playback, VideoMedia* media, double frames)
{
    // The medium's rate and the playback's cancel out when they agree: at 60 fps and speed 1, 5
    // frames give 1/60 * 5 * 60 / 30 = 0.167 s, and speed 2 doubles that.
    return FrameDuration(media) * frames * playback.GetPlaybackSpeed() * playback.GetFrameRate() / kReferenceRate;
}

// Layout codes outside this list fall back to RGBA decoding, even when planes are preferred.
bool LayoutAllowsPlanes(int32_t layoutCode)
{
    return layoutCode == 0 || layoutCode == 1 || layoutCode == 3 || layoutCode == 4 || layoutCode == 5;
}

// How far `time` lies behind t; round the loop for a looping clip, where a frame just past the
// loop point is behind a clock a hair before it, not a whole loop late.
double HowLate(double t, double time, double length, bool looping)
{
    if (!looping || length <= 0.0)
        return t - time;
    // fmod keeps the sign of its first argument, so a negative remainder is lifted by one length:
    // with length 10, t 0.1 and time 9.9 give -9.8, which becomes 0.2 late.
    const double behind = std::fmod(t - time, length);
    const double wrapped = behind < 0.0 ? behind + length : behind;
    // More than half a loop behind is read as being early: with length 10, t 9.9 and time 0.1 give
    // 9.8, which becomes -0.2.
    return wrapped > length / 2 ? wrapped - length : wrapped;
}

// The shorter way round the loop: for 9.5 and 0.5 in a clip of length 10, the direct distance is 9
// and the way across the loop point is 1.
double LoopDistance(double a, double b, double length)
{
    return std::min(length - std::fabs(a - b), std::fabs(b - a));
}

Texture2D* ResolveTexture(int32_t id)
{
    return id != 0 ? PPtr<Texture2D>::FromInstanceID(id).Get() : nullptr;
}

// A point-filtered one-byte texture made at run time, hidden from scenes and saving.
int32_t CreatePlaneTexture(const char* name, int32_t width, int32_t height)
{
    Object* object = Texture2D::GetTypeStatic()->factory(kMemBaseObject, kCreateObjectDefault);
    if (!object)
        return 0;
    Texture2D* texture = static_cast<Texture2D*>(object);
    // The output keeps this ID instead of the pointer, and looks the texture up again at each use.
    Object::AllocateAndRegisterInstanceID(texture);
    texture->Reset();
    texture->AwakeFromLoad(AwakeFromLoadMode(4));
    texture->SetHideFlags(kPlaneHideFlags);
    texture->SetName(name);
    // Out-of-range sizes are reported by the texture and leave it without data: copies then do nothing.
    (void)texture->InitTexture(width, height, TextureFormat::Alpha8, 0, 1, 1);
    texture->SetFilterMode(0);
    return texture->GetInstanceID();
}

// Copies a picture into the texture's own image and uploads it.
void CopyIntoTexture(Texture2D& texture, const ImageReference& picture)
{
    ImageReference view;
    if (!texture.GetWriteImageReference(view, 0, 0))
        return;
    view.BlitImage(0, 0, picture, 0, kImageBlitCopy, false);
    texture.UpdateImageDataDontTouchMipmap();
}
} // namespace

double VideoOutputLateLimit(VideoMediaPlayback& playback, VideoMedia* media)
{
    return FrameSpan(playback, media, kLateFrames);
}

bool VideoOutputSkipAhead(VideoMediaPlayback& playback, double time)
{
    VideoMediaOutput* output = playback.GetOutput();
    const double jump = FrameSpan(playback, output ? output->GetMedia() : nullptr, kFarFrames);
    const double length = playback.GetLength();
    // A looping clip wraps: with length 10, time 9.8 and a jump of 0.667 s, the target is 0.467.
    // Otherwise the target stops at the clip's length.
    const double target = playback.IsLooping() && length > 0.0 ? std::fmod(time + jump, length) : std::min(length, time + jump);
    playback.SeekKeepingClock(target, nullptr, nullptr);
    return true;
}

// The description is read right away, so the reader must already be open. It is borrowed: the
// destructor does not destroy it.
VideoMediaMemoryOutput::VideoMediaMemoryOutput(VideoMediaReader* media, bool preferTexturePlanes, uint32_t framesWanted) : m_Media(media)
{
    const VideoMediaDescription& description = *media->GetDescription();
    m_SeparateChroma = media->DeliversSeparatePlanes();
    m_LayoutCode = description.GetLayoutCode();
    m_TexturePlanes = preferTexturePlanes && LayoutAllowsPlanes(m_LayoutCode);
    const int32_t alpha = description.GetAlphaLayout();
    m_AlphaBesideLuma = m_TexturePlanes && (alpha == kVideoAlphaSeparateStream || alpha == kVideoAlphaSplit);
    uint32_t width = 0, height = 0;
    description.GetSize(width, height);
    // Clamping before the cast keeps a huge unsigned size from turning negative. The bound is
    // twice the texture limit, so an oversized picture stays oversized instead of passing as a
    // legal size.
    const int32_t w = int32_t(std::min<uint32_t>(width, kMaxTextureDimension * 2));
    const int32_t h = int32_t(std::min<uint32_t>(height, kMaxTextureDimension * 2));
    if (m_TexturePlanes)
    {
        // Alpha sits next to luma in one picture of double width: a 1920x1080 clip gets a
        // 3840x1080 plane.
        const int32_t lumaWidth = m_AlphaBesideLuma ? 2 * w : w;
        m_Layout = {.width = lumaWidth, .height = h, .format = TextureFormat::Alpha8};
        if (m_SeparateChroma)
        {
            // Chroma has half the luma size both ways, so a 3840x1080 luma plane goes with two
            // 1920x540 planes. An odd height rounds down.
            m_Layout.uWidth = m_Layout.vWidth = lumaWidth / 2;
            m_Layout.uHeight = m_Layout.vHeight = h >> 1;
        }
        else
        {
            // Both chroma components share this one plane, so it keeps the full luma width in
            // bytes and only the height is halved; the V sizes are not set.
            m_Layout.uWidth = lumaWidth;
            m_Layout.uHeight = h >> 1;
        }
    }
    else
        m_Layout = {.width = w, .height = h, .format = TextureFormat::RGBA32};
    const int64_t mediaFrames = media->GetFrameCount();
    // A negative frame count gives an empty pool; 16 frames wanted from a 5-frame clip give 5.
    const uint32_t frames = mediaFrames < 0 ? 0 : uint32_t(std::min<int64_t>(framesWanted, mediaFrames));
    m_Pool.Allocate(frames, m_Layout);
}

VideoMediaMemoryOutput::~VideoMediaMemoryOutput()
{
    for (int32_t& id : m_PlaneTextures)
    {
        // A texture that is no longer in the ID map is skipped, so one destroyed elsewhere is not
        // destroyed twice.
        if (Object* texture = id != 0 ? FindObjectInIdMap(id) : nullptr)
            DestroySingleObject(texture);
        id = 0;
    }
}

VideoMedia* VideoMediaMemoryOutput::GetMedia()
{
    return m_Media;
}

bool VideoMediaMemoryOutput::HasRoom()
{
    return m_Pool.CountReady() < m_Pool.GetFrameCount();
}

bool VideoMediaMemoryOutput::IsHalfFull()
{
    // The division rounds down: 16 frames need 8 ready, while a pool of one or none counts as half
    // full even with nothing ready.
    return m_Pool.CountReady() >= m_Pool.GetFrameCount() / 2;
}

bool VideoMediaMemoryOutput::GetEarliestReadyTime(double* time)
{
    VideoFrameBuffer* frame = m_Pool.FirstReady();
    if (!frame)
        return false;
    *time = frame->time;
    return true;
}

// A null handle gives null, so audio comes only with a chosen frame. The size limit is ignored and
// the whole block returned.
dynamic_array<float>* VideoMediaMemoryOutput::GetFrameAudio(VideoFrameHandle frame, uint16_t track, uint64_t)
{
    VideoFrameBuffer* buffer = static_cast<VideoFrameBuffer*>(frame);
    return buffer && track < buffer->audio.size() ? buffer->audio[track] : nullptr;
}

// False means only that no frame was free. A decode that yields no picture still answers true,
// with index 0.
bool VideoMediaMemoryOutput::DecodeNextFrame(VideoMediaPlayback& playback, int64_t* frameIndex)
{
    VideoFrameBuffer* frame = m_Pool.AcquireFree();
    if (!frame)
        return false;
    VideoFrameInfo info;
    // Stays negative if the reader answers true without filling in a frame, and the result is then
    // discarded below.
    info.frame = -1;
    const bool decoded = m_TexturePlanes ? m_Media->DecodeToPlanes(&frame->picture, frame->u, frame->v, &info)
                                         : m_Media->DecodeToRGBA(&frame->picture, &info);
    // The reader answers true at the end of the stream with a frame index past its last frame.
    if (!decoded || info.frame < 0 || info.frame >= m_Media->GetFrameCount())
    {
        *frameIndex = 0;
        // Without this the acquired frame would be neither free nor ready, and the pool would
        // shrink by one.
        m_Pool.Release(frame);
        return true;
    }
    *frameIndex = info.frame;
    frame->frameIndex = info.frame;
    frame->time = info.time;
    const uint16_t tracks = playback.GetAudioTrackCount();
    frame->audio.resize_initialized(tracks, nullptr);
    for (uint16_t track = 0; track < tracks; ++track)
    {
        if (!playback.IsTrackEnabled(track))
            continue;
        // A reference into the frame's own slot: a block allocated here stays with the frame and
        // is cleared and refilled on later use.
        dynamic_array<float>*& samples = frame->audio[track];
        if (!samples)
            samples = TOVAN_NEW(dynamic_array<float>, kMemDynamicArray)(kMemDynamicArray);
        samples->clear();
        m_Media->TakeAudioSamples(track, *samples);
    }
    // Comes last, because a ready frame can be picked for showing, so its picture, time and audio
    // have to be complete.
    m_Pool.MarkReady(frame);
    return true;
}

// Shows the best ready frame if it is at most 5 reference frames late. A later one, or ready
// frames that lie too far from the clock, leads to a skip, and this call then returns false.
bool VideoMediaMemoryOutput::SelectFrame(VideoMediaPlayback& playback, VideoFrameHandle* frame, double t)
{
    *frame = nullptr;
    const double duration = FrameDuration(m_Media);
    const double length = playback.GetLength();
    double first = -1.0, last = -1.0;
    VideoFrameBuffer* best = m_Pool.FindBest(&first, &last, t + kSelectEarly * duration, length, playback.IsLooping());
    // These matter only when no best frame was found. A skip then needs the nearer end of the
    // ready range to be too far off: over 20 frames if that is the first, over 5 if it is the
    // last. Equal distances satisfy neither test, and the caller just waits.
    const double dFirst = LoopDistance(first, t, length);
    const double dLast = LoopDistance(last, t, length);
    const double lateLimit = FrameSpan(playback, m_Media, kLateFrames);
    const double farLimit = FrameSpan(playback, m_Media, kFarFrames);
    int64_t skipIndex = -1;
    if (best)
    {
        if (HowLate(t, best->time, length, playback.IsLooping()) <= lateLimit)
        {
            *frame = best;
            return true;
        }
        skipIndex = best->frameIndex;
    }
    else if (!((dLast > dFirst && dFirst > farLimit) || (dFirst > dLast && dLast > lateLimit)))
        return false;
    // Decoding lags: jump ahead, unless the late frame is the clip's last, which is then shown.
    if (skipIndex < int64_t(playback.GetFrameCount()) - 1)
    {
        // Without a best frame the index is -1, so any clip with frames skips. In a 300-frame clip
        // a late frame 298 is skipped, while 299 is shown because nothing follows it.
        VideoOutputSkipAhead(playback, t);
        return false;
    }
    *frame = best;
    return best != nullptr;
}

// Works only on a Texture2D target; any other target is left unchanged.
void VideoMediaMemoryOutput::PresentRGBA(Texture* target, VideoFrameBuffer& frame)
{
    if (!target || !target->IsDerivedFrom(Texture2D::GetTypeStatic()) || !frame.picture.IsValidImage())
        return;
    CopyIntoTexture(*static_cast<Texture2D*>(target), frame.picture);
}

// Meaningful in plane mode only. The layout code matters just for separate planes with alpha;
// without alpha, or with shared chroma, one pass serves every layout.
int32_t VideoMediaMemoryOutput::ChooseDecodePass() const
{
    if (m_SeparateChroma)
    {
        if (!m_AlphaBesideLuma)
            return kDecodeYCbCrToRGB1;
        return m_LayoutCode == 0 || m_LayoutCode == 1 ? kDecodeYCbCrAToRGBA : kDecodeYCbCrAToRGBAFull;
    }
    return m_AlphaBesideLuma ? kDecodeFlipSemiPlanarYCbCrAToRGBA : kDecodeFlipSemiPlanarYCbCrToRGB1;
}

bool VideoMediaMemoryOutput::PresentPlanes(Texture* target, VideoFrameBuffer& frame)
{
    Texture2D* y = ResolveTexture(m_PlaneTextures[0]);
    Texture2D* u = ResolveTexture(m_PlaneTextures[1]);
    Texture2D* v = ResolveTexture(m_PlaneTextures[2]);
    // Checked before the first copy, so a missing texture does not leave new luma beside old
    // chroma.
    if (!frame.picture.IsValidImage() || !frame.u || !y || !u || (m_SeparateChroma && !v))
        return false;
    CopyIntoTexture(*y, frame.picture);
    CopyIntoTexture(*u, *frame.u);
    if (m_SeparateChroma && frame.v)
        CopyIntoTexture(*v, *frame.v);
    // With another kind of target the plane textures are still updated, and can be reached through
    // GetPlaneTextureID.
    if (target && target->IsDerivedFrom(RenderTexture::GetTypeStatic()))
        BlitPlanesWithDecodePass(VideoDecodePassKind(ChooseDecodePass()), y, u, v, static_cast<RenderTexture*>(target));
    return true;
}

// The index is read before recycling, since a recycled frame goes back to the pool and may be
// filled with another picture.
bool VideoMediaMemoryOutput::PresentFrame(Texture* target, VideoFrameHandle handle, VideoMediaPlayback& playback, bool, int64_t* frameIndex)
{
    VideoFrameBuffer* frame = static_cast<VideoFrameBuffer*>(handle);
    if (!frame)
        return false;
    if (m_TexturePlanes)
        PresentPlanes(target, *frame);
    else
        PresentRGBA(target, *frame);
    // Missing textures copy nothing, and the frame still counts as shown.
    *frameIndex = frame->frameIndex;
    // A paused playback keeps its frames, so that the same one can be shown again.
    if (playback.IsPlaying())
        m_Pool.RecycleUpTo(frame);
    return true;
}

void VideoMediaMemoryOutput::ReleaseFramesBefore(VideoMediaPlayback& playback, double time, double newTime)
{
    double first = -1.0, last = -1.0;
    VideoFrameBuffer* best = m_Pool.FindBest(&first, &last, time, playback.GetLength(), playback.IsLooping());
    // Going from 1.0 to 1.033 frees frames up to the one at 1.0. When the step wraps to the clip's
    // start, newTime is smaller than the frame's time and nothing is freed.
    if (best && newTime > best->time)
        m_Pool.RecycleUpTo(best);
}

void VideoMediaMemoryOutput::Start()
{
    if (!m_TexturePlanes)
        return;
    m_PlaneTextures[0] = CreatePlaneTexture("VideoMediaMemoryOutput_YTex", m_Layout.width, m_Layout.height);
    m_PlaneTextures[1] = CreatePlaneTexture("VideoMediaMemoryOutput_UTex", m_Layout.uWidth, m_Layout.uHeight);
    if (m_SeparateChroma)
        m_PlaneTextures[2] = CreatePlaneTexture("VideoMediaMemoryOutput_VTex", m_Layout.vWidth, m_Layout.vHeight);
    // FinishOpen reads this status after Start and reports the open as failed; the textures made
    // above go with the destructor.
    if (!IsVideoDecodeShaderAvailable())
        m_Status = kVideoOutputNoDecodeShader;
}
