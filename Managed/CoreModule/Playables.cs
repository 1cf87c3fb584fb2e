// The playables records scripts share with the engine: play states and modes, the frame record
// of behaviour callbacks, behaviours and assets. The handles, the graph and the playable and
// output wrappers have files of their own.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace TovanEngine.Playables
{
    public enum PlayState
    {
        Paused = 0,
        Playing = 1,
    }

    public enum DirectorWrapMode
    {
        Hold = 0,
        Loop = 1,
        None = 2,
    }

    public enum DirectorUpdateMode
    {
        DSPClock = 0,
        GameTime = 1,
        UnscaledGameTime = 2,
        Manual = 3,
    }

    // The record the engine passes to a behaviour's frame callbacks; its layout is fixed by the
    // native side.
    [StructLayout(LayoutKind.Sequential)]
    public struct FrameData
    {
        public enum EvaluationType
        {
            Evaluate = 0,
            Playback = 1,
        }

        internal ulong m_FrameID;
        internal double m_DeltaTime;
        internal float m_Weight;
        internal float m_EffectiveWeight;
        internal float m_EffectiveSpeed;
        internal int m_Flags;

        const int kEvaluate = 1;
        const int kSeekOccurred = 2;
        const int kLooped = 4;
        const int kHeld = 8;

        public ulong frameId { get { return m_FrameID; } }
        public float deltaTime { get { return (float)m_DeltaTime; } }
        public float weight { get { return m_Weight; } }
        public float effectiveWeight { get { return m_EffectiveWeight; } }
        public float effectiveSpeed { get { return m_EffectiveSpeed; } }
        public EvaluationType evaluationType { get { return (m_Flags & kEvaluate) != 0 ? EvaluationType.Evaluate : EvaluationType.Playback; } }
        public bool seekOccurred { get { return (m_Flags & kSeekOccurred) != 0; } }
        public bool timeLooped { get { return (m_Flags & kLooped) != 0; } }
        public bool timeHeld { get { return (m_Flags & kHeld) != 0; } }
        internal int flags { get { return m_Flags; } }
    }

    // The base of script behaviours a playable runs; the engine calls each method a class
    // declares at its point of the graph's life.
    public abstract partial class PlayableBehaviour
    {
        public virtual void OnGraphStart(Playable playable) {}
        public virtual void OnGraphStop(Playable playable) {}
        public virtual void OnPlayableCreate(Playable playable) {}
        public virtual void OnPlayableDestroy(Playable playable) {}
        public virtual void OnBehaviourPlay(Playable playable, FrameData info) {}
        public virtual void OnBehaviourPause(Playable playable, FrameData info) {}
        public virtual void PrepareFrame(Playable playable, FrameData info) {}
        public virtual void ProcessFrame(Playable playable, FrameData info, object playerData) {}
    }

    // A script object that builds a playable graph's content when a director instantiates it.
    public abstract partial class PlayableAsset
    {
        public abstract Playable CreatePlayable(PlayableGraph graph, GameObject owner);

        public virtual double duration { get { return double.PositiveInfinity; } }

        internal static unsafe void Internal_CreatePlayable(PlayableAsset asset, PlayableGraph graph, Object owner, IntPtr ptr)
        {
            Playable result = asset == null ? Playable.Null : asset.CreatePlayable(graph, owner as GameObject);
            *(PlayableHandle*)ptr.ToPointer() = result.GetHandle();
        }

        internal static unsafe void Internal_GetPlayableAssetDuration(PlayableAsset asset, IntPtr ptrToDouble)
        {
            *(double*)ptrToDouble.ToPointer() = asset.duration;
        }
    }
}
