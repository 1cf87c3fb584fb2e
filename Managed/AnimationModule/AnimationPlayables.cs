using System.Runtime.CompilerServices;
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

        public static AnimationClipPlayable Create(PlayableGraph graph, AnimationClip clip)
        {
            AnimationClipPlayable playable = new AnimationClipPlayable();
            INTERNAL_CALL_CreateHandleInternal(ref graph, clip, out playable.m_Handle);
            return playable;
        }
        public AnimationClip GetAnimationClip() { return INTERNAL_CALL_GetAnimationClipInternal(ref m_Handle); }
        public bool GetApplyFootIK() { return INTERNAL_CALL_GetApplyFootIKInternal(ref m_Handle); }
        public void SetApplyFootIK(bool value) { INTERNAL_CALL_SetApplyFootIKInternal(ref m_Handle, value); }
        internal bool GetRemoveStartOffset() { return INTERNAL_CALL_GetRemoveStartOffsetInternal(ref m_Handle); }
        internal void SetRemoveStartOffset(bool value) { INTERNAL_CALL_SetRemoveStartOffsetInternal(ref m_Handle, value); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_CreateHandleInternal(ref PlayableGraph graph, AnimationClip clip, out PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern AnimationClip INTERNAL_CALL_GetAnimationClipInternal(ref PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_GetApplyFootIKInternal(ref PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetApplyFootIKInternal(ref PlayableHandle handle, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_GetRemoveStartOffsetInternal(ref PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetRemoveStartOffsetInternal(ref PlayableHandle handle, bool value);
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct AnimationMixerPlayable
    {
        internal PlayableHandle m_Handle;
        public PlayableHandle GetHandle() { return m_Handle; }

        public static AnimationMixerPlayable Create(PlayableGraph graph, int inputCount = 0, bool normalizeWeights = false)
        {
            AnimationMixerPlayable playable = new AnimationMixerPlayable();
            INTERNAL_CALL_CreateHandleInternal(ref graph, inputCount, normalizeWeights, out playable.m_Handle);
            return playable;
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_CreateHandleInternal(ref PlayableGraph graph, int inputCount, bool normalizeWeights, out PlayableHandle handle);
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct AnimationLayerMixerPlayable
    {
        internal PlayableHandle m_Handle;
        public PlayableHandle GetHandle() { return m_Handle; }

        public static AnimationLayerMixerPlayable Create(PlayableGraph graph)
        {
            AnimationLayerMixerPlayable playable = new AnimationLayerMixerPlayable();
            INTERNAL_CALL_CreateHandleInternal(ref graph, out playable.m_Handle);
            return playable;
        }
        public bool IsLayerAdditive(uint layerIndex) { return INTERNAL_CALL_IsLayerAdditiveInternal(ref m_Handle, layerIndex); }
        public void SetLayerAdditive(uint layerIndex, bool value) { INTERNAL_CALL_SetLayerAdditiveInternal(ref m_Handle, layerIndex, value); }
        public void SetLayerMaskFromAvatarMask(uint layerIndex, AvatarMask mask) { INTERNAL_CALL_SetLayerMaskFromAvatarMaskInternal(ref m_Handle, layerIndex, mask); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_CreateHandleInternal(ref PlayableGraph graph, out PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_IsLayerAdditiveInternal(ref PlayableHandle handle, uint layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetLayerAdditiveInternal(ref PlayableHandle handle, uint layerIndex, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetLayerMaskFromAvatarMaskInternal(ref PlayableHandle handle, uint layerIndex, AvatarMask mask);
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct AnimationOffsetPlayable
    {
        internal PlayableHandle m_Handle;
        public PlayableHandle GetHandle() { return m_Handle; }

        public static AnimationOffsetPlayable Create(PlayableGraph graph, Vector3 position, Quaternion rotation, int inputCount)
        {
            AnimationOffsetPlayable playable = new AnimationOffsetPlayable();
            INTERNAL_CALL_CreateHandleInternal(ref graph, ref position, ref rotation, out playable.m_Handle);
            return playable;
        }
        public Vector3 GetPosition() { Vector3 value; INTERNAL_CALL_GetPositionInternal(ref m_Handle, out value); return value; }
        public void SetPosition(Vector3 value) { INTERNAL_CALL_SetPositionInternal(ref m_Handle, ref value); }
        public Quaternion GetRotation() { Quaternion value; INTERNAL_CALL_GetRotationInternal(ref m_Handle, out value); return value; }
        public void SetRotation(Quaternion value) { INTERNAL_CALL_SetRotationInternal(ref m_Handle, ref value); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_CreateHandleInternal(ref PlayableGraph graph, ref Vector3 position, ref Quaternion rotation, out PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetPositionInternal(ref PlayableHandle handle, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetPositionInternal(ref PlayableHandle handle, ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetRotationInternal(ref PlayableHandle handle, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetRotationInternal(ref PlayableHandle handle, ref Quaternion value);
    }

    // An output that drives an Animator.
    [StructLayout(LayoutKind.Sequential)]
    public partial struct AnimationPlayableOutput
    {
        internal PlayableOutputHandle m_Handle;
        public PlayableOutputHandle GetHandle() { return m_Handle; }

        public static AnimationPlayableOutput Create(PlayableGraph graph, string name, Animator target)
        {
            AnimationPlayableOutput output;
            if (!AnimationPlayableGraphExtensions.InternalCreateAnimationOutput(ref graph, name, out output.m_Handle))
                return new AnimationPlayableOutput();
            output.SetTarget(target);
            return output;
        }
        public Animator GetTarget() { return INTERNAL_CALL_InternalGetTarget(ref m_Handle); }
        public void SetTarget(Animator value) { INTERNAL_CALL_InternalSetTarget(ref m_Handle, value); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern Animator INTERNAL_CALL_InternalGetTarget(ref PlayableOutputHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_InternalSetTarget(ref PlayableOutputHandle handle, Animator target);
    }

    // Animation's helpers on a script's graph.
    public static class AnimationPlayableGraphExtensions
    {
        internal static bool InternalCreateAnimationOutput(ref PlayableGraph graph, string name, out PlayableOutputHandle handle)
        {
            return INTERNAL_CALL_InternalCreateAnimationOutput(ref graph, name, out handle);
        }
        internal static void SyncUpdateAndTimeMode(this PlayableGraph graph, Animator animator) { INTERNAL_CALL_InternalSyncUpdateAndTimeMode(ref graph, animator); }
        internal static int GetAnimationOutputCount(this PlayableGraph graph) { return INTERNAL_CALL_InternalAnimationOutputCount(ref graph); }
        internal static bool GetAnimationOutput(this PlayableGraph graph, int index, out PlayableOutputHandle handle)
        {
            return INTERNAL_CALL_InternalGetAnimationOutput(ref graph, index, out handle);
        }
        internal static void DestroyOutput(this PlayableGraph graph, PlayableOutputHandle handle) { INTERNAL_CALL_InternalDestroyOutput(ref graph, ref handle); }
        internal static PlayableHandle CreateAnimationMotionXToDeltaPlayable(this PlayableGraph graph)
        {
            PlayableHandle handle;
            INTERNAL_CALL_InternalCreateAnimationMotionXToDeltaPlayable(ref graph, out handle);
            return handle;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_InternalCreateAnimationMotionXToDeltaPlayable(ref PlayableGraph graph, out PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_InternalCreateAnimationOutput(ref PlayableGraph graph, string name, out PlayableOutputHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_InternalAnimationOutputCount(ref PlayableGraph graph);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_InternalGetAnimationOutput(ref PlayableGraph graph, int index, out PlayableOutputHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_InternalDestroyOutput(ref PlayableGraph graph, ref PlayableOutputHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_InternalSyncUpdateAndTimeMode(ref PlayableGraph graph, Animator animator);
    }

    // Animation's helper on any playable: its behaviour's fields driven by a clip's curves.
    public static class AnimationPlayableExtensions
    {
        internal static void SetAnimatedProperties(PlayableHandle handle, AnimationClip clip) { INTERNAL_CALL_SetAnimatedPropertiesInternal(ref handle, clip); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetAnimatedPropertiesInternal(ref PlayableHandle handle, AnimationClip clip);
    }
}
