using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using TovanEngine.Playables;

namespace TovanEngine.Audio
{
    // The audio nodes and output of a playable graph, as scripts hold them: each is its handle.
    [StructLayout(LayoutKind.Sequential)]
    public struct AudioClipPlayable : IPlayable
    {
        PlayableHandle m_Handle;

        internal AudioClipPlayable(PlayableHandle handle)
        {
            m_Handle = handle;
            if (this.IsValid() && !INTERNAL_CALL_ValidateType(ref handle))
                throw new System.InvalidCastException("Can't set handle: the playable is not an AudioClipPlayable.");
        }

        public static AudioClipPlayable Create(PlayableGraph graph, AudioClip clip, bool looping)
        {
            PlayableHandle handle;
            if (!INTERNAL_CALL_InternalCreateAudioClipPlayable(ref graph, clip, looping, out handle))
                return new AudioClipPlayable(PlayableHandle.Null);
            AudioClipPlayable playable = new AudioClipPlayable(handle);
            if (clip != null)
                playable.SetDuration(clip.length);
            return playable;
        }

        public PlayableHandle GetHandle() { return m_Handle; }
        public AudioClip GetClip() { return INTERNAL_CALL_GetClipInternal(ref m_Handle); }
        public void SetClip(AudioClip value) { INTERNAL_CALL_SetClipInternal(ref m_Handle, value); }
        public bool GetLooped() { return INTERNAL_CALL_GetLoopedInternal(ref m_Handle); }
        public void SetLooped(bool value) { INTERNAL_CALL_SetLoopedInternal(ref m_Handle, value); }
        public bool IsPlaying() { return INTERNAL_CALL_GetIsPlayingInternal(ref m_Handle); }
        public double GetStartDelay() { return INTERNAL_CALL_GetStartDelayInternal(ref m_Handle); }
        internal void SetStartDelay(double value) { INTERNAL_CALL_SetStartDelayInternal(ref m_Handle, value); }
        public double GetPauseDelay() { return INTERNAL_CALL_GetPauseDelayInternal(ref m_Handle); }
        internal void SetPauseDelay(double value) { INTERNAL_CALL_SetPauseDelayInternal(ref m_Handle, value); }
        // Moves to `startTime` and plays from there after `startDelay` seconds of graph time, for
        // `duration` seconds when it is positive, else to the end.
        public void Seek(double startTime, double startDelay, double duration = 0)
        {
            SetStartDelay(startDelay);
            SetPauseDelay(duration > 0 ? startDelay + duration : 0);
            this.SetTime(startTime);
            this.Play();
        }

        public static implicit operator Playable(AudioClipPlayable playable) { return new Playable(playable.GetHandle()); }
        public static explicit operator AudioClipPlayable(Playable playable) { return new AudioClipPlayable(playable.GetHandle()); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern AudioClip INTERNAL_CALL_GetClipInternal(ref PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetClipInternal(ref PlayableHandle handle, AudioClip clip);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_GetLoopedInternal(ref PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetLoopedInternal(ref PlayableHandle handle, bool looped);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_GetIsPlayingInternal(ref PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern double INTERNAL_CALL_GetStartDelayInternal(ref PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetStartDelayInternal(ref PlayableHandle handle, double delay);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern double INTERNAL_CALL_GetPauseDelayInternal(ref PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetPauseDelayInternal(ref PlayableHandle handle, double delay);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_InternalCreateAudioClipPlayable(ref PlayableGraph graph, AudioClip clip, bool looping, out PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_ValidateType(ref PlayableHandle handle);
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct AudioMixerPlayable : IPlayable
    {
        PlayableHandle m_Handle;

        internal AudioMixerPlayable(PlayableHandle handle) { m_Handle = handle; }

        public static AudioMixerPlayable Create(PlayableGraph graph, int inputCount = 0, bool normalizeInputVolumes = false)
        {
            PlayableHandle handle;
            if (!INTERNAL_CALL_CreateAudioMixerPlayableInternal(ref graph, inputCount, normalizeInputVolumes, out handle))
                return new AudioMixerPlayable(PlayableHandle.Null);
            return new AudioMixerPlayable(handle);
        }

        public PlayableHandle GetHandle() { return m_Handle; }
        public bool GetAutoNormalizeVolumes() { return INTERNAL_CALL_GetAutoNormalizeInternal(ref m_Handle); }
        public void SetAutoNormalizeVolumes(bool value) { INTERNAL_CALL_SetAutoNormalizeInternal(ref m_Handle, value); }

        public static implicit operator Playable(AudioMixerPlayable playable) { return new Playable(playable.GetHandle()); }
        public static explicit operator AudioMixerPlayable(Playable playable) { return new AudioMixerPlayable(playable.GetHandle()); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_GetAutoNormalizeInternal(ref PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetAutoNormalizeInternal(ref PlayableHandle handle, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_CreateAudioMixerPlayableInternal(ref PlayableGraph graph, int inputCount, bool normalizeInputVolumes, out PlayableHandle handle);
    }

    // An output that plays into an AudioSource, or without one into the mix directly.
    [StructLayout(LayoutKind.Sequential)]
    public struct AudioPlayableOutput : IPlayableOutput
    {
        PlayableOutputHandle m_Handle;

        internal AudioPlayableOutput(PlayableOutputHandle handle) { m_Handle = handle; }

        public static AudioPlayableOutput Null { get { return new AudioPlayableOutput(PlayableOutputHandle.Null); } }

        public static AudioPlayableOutput Create(PlayableGraph graph, string name, AudioSource target)
        {
            PlayableOutputHandle handle;
            if (!AudioPlayableGraphExtensions.InternalCreateAudioOutput(ref graph, name, out handle))
                return Null;
            AudioPlayableOutput output = new AudioPlayableOutput(handle);
            output.SetTarget(target);
            return output;
        }

        public PlayableOutputHandle GetHandle() { return m_Handle; }
        public AudioSource GetTarget() { return INTERNAL_CALL_InternalGetTarget(ref m_Handle); }
        public void SetTarget(AudioSource value) { INTERNAL_CALL_InternalSetTarget(ref m_Handle, value); }

        public static implicit operator PlayableOutput(AudioPlayableOutput output) { return new PlayableOutput(output.GetHandle()); }
        public static explicit operator AudioPlayableOutput(PlayableOutput output) { return new AudioPlayableOutput(output.GetHandle()); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern AudioSource INTERNAL_CALL_InternalGetTarget(ref PlayableOutputHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_InternalSetTarget(ref PlayableOutputHandle handle, AudioSource target);
    }
}

namespace TovanEngine.Playables
{
    // Audio's helper on a script's graph.
    public static class AudioPlayableGraphExtensions
    {
        internal static bool InternalCreateAudioOutput(ref PlayableGraph graph, string name, out PlayableOutputHandle handle)
        {
            return INTERNAL_CALL_InternalCreateAudioOutput(ref graph, name, out handle);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_InternalCreateAudioOutput(ref PlayableGraph graph, string name, out PlayableOutputHandle handle);
    }
}
