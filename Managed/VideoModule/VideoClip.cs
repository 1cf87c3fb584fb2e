using System.Runtime.CompilerServices;

namespace TovanEngine.Video
{
    // An imported video: its picture size and rate, and its audio tracks.
    public sealed class VideoClip : Object
    {
        VideoClip() {}

        public extern string originalPath { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern ulong frameCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern double frameRate { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // Seconds; 0 when the clip has no frame rate.
        public extern double length { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern uint width { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern uint height { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern uint pixelAspectRatioNumerator { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern uint pixelAspectRatioDenominator { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern ushort audioTrackCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public ushort GetAudioChannelCount(ushort audioTrackIdx) { return INTERNAL_CALL_GetAudioChannelCount(this, audioTrackIdx); }
        public uint GetAudioSampleRate(ushort audioTrackIdx) { return INTERNAL_CALL_GetAudioSampleRate(this, audioTrackIdx); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern string GetAudioLanguage(ushort audioTrackIdx);

        [MethodImpl(MethodImplOptions.InternalCall)] static extern ushort INTERNAL_CALL_GetAudioChannelCount(VideoClip self, ushort audioTrackIdx);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern uint INTERNAL_CALL_GetAudioSampleRate(VideoClip self, ushort audioTrackIdx);
    }
}
