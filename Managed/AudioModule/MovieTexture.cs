using System.Runtime.CompilerServices;

namespace TovanEngine
{
    // A texture that plays an Ogg movie (Theora pictures, Vorbis sound) stored in the game or
    // downloaded with WWW.GetMovieTexture; its sound plays through audioClip on an AudioSource.
    public sealed class MovieTexture : Texture
    {
        const MethodImplOptions kInternal = MethodImplOptions.InternalCall;

        private MovieTexture() {}

        public void Play() { INTERNAL_CALL_Play(this); }
        public void Stop() { INTERNAL_CALL_Stop(this); }
        public void Pause() { INTERNAL_CALL_Pause(this); }

        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_Play(MovieTexture self);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_Stop(MovieTexture self);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_Pause(MovieTexture self);

        public extern AudioClip audioClip { [MethodImpl(kInternal)] get; }
        public extern bool loop { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern bool isPlaying { [MethodImpl(kInternal)] get; }
        public extern bool isReadyToPlay { [MethodImpl(kInternal)] get; }
        // Seconds; -1 while unknown.
        public extern float duration { [MethodImpl(kInternal)] get; }
    }
}
