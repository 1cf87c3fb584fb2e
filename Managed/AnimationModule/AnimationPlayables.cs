using System.Runtime.InteropServices;
using TovanEngine.Playables;

namespace TovanEngine.Animations
{
    // The animation playables as scripts hold them: each is its handle, 16 bytes.
    [StructLayout(LayoutKind.Sequential)]
    public partial struct AnimationClipPlayable
    {
        internal PlayableHandle m_Handle;
        public PlayableHandle GetHandle() { return m_Handle; }
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct AnimationMixerPlayable
    {
        internal PlayableHandle m_Handle;
        public PlayableHandle GetHandle() { return m_Handle; }
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct AnimationLayerMixerPlayable
    {
        internal PlayableHandle m_Handle;
        public PlayableHandle GetHandle() { return m_Handle; }
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct AnimationOffsetPlayable
    {
        internal PlayableHandle m_Handle;
        public PlayableHandle GetHandle() { return m_Handle; }
    }

    // An output that drives an Animator.
    [StructLayout(LayoutKind.Sequential)]
    public partial struct AnimationPlayableOutput
    {
        internal PlayableOutputHandle m_Handle;
        public PlayableOutputHandle GetHandle() { return m_Handle; }
    }
}
