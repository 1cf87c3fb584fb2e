using System;
using System.Runtime.CompilerServices;

namespace TovanEngine.Playables
{
    // Plays a playable asset's graph on its game object; the engine side holds the state.
    public sealed class PlayableDirector : Behaviour
    {
        public extern PlayState state
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern DirectorWrapMode extrapolationMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public PlayableAsset playableAsset
        {
            get { return GetPlayableAssetInternal() as PlayableAsset; }
            set { SetPlayableAssetInternal(value); }
        }

        public PlayableGraph playableGraph
        {
            get
            {
                PlayableGraph graph;
                INTERNAL_CALL_InternalGetCurrentGraph(this, out graph);
                return graph;
            }
        }

        public extern DirectorUpdateMode timeUpdateMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern double time
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern double initialTime
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern double duration
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public void Play(PlayableAsset asset)
        {
            if (asset == null)
                throw new ArgumentNullException("asset");
            SetPlayableAssetInternal(asset);
            Play();
        }

        public void SetReferenceValue(PropertyName id, Object value) { INTERNAL_CALL_SetReferenceValue(this, ref id, value); }
        public Object GetReferenceValue(PropertyName id, out bool idValid) { return INTERNAL_CALL_GetReferenceValue(this, ref id, out idValid); }
        public void ClearReferenceValue(PropertyName id) { INTERNAL_CALL_ClearReferenceValue(this, ref id); }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Evaluate();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void DeferredEvaluate();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetPlayableAssetInternal(ScriptableObject asset);
        [MethodImpl(MethodImplOptions.InternalCall)] extern ScriptableObject GetPlayableAssetInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Play();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Stop();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void StopImmediately();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Pause();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Resume();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetReferenceValue(PlayableDirector self, ref PropertyName id, Object value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Object INTERNAL_CALL_GetReferenceValue(PlayableDirector self, ref PropertyName id, out bool idValid);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_ClearReferenceValue(PlayableDirector self, ref PropertyName id);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_InternalGetCurrentGraph(PlayableDirector self, out PlayableGraph graph);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetGenericBinding(Object key, Object value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Object GetGenericBinding(Object key);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool HasGenericBinding(Object key);
    }
}
