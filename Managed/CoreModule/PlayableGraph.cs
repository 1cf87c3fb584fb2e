// A graph of playables as scripts hold it: a value naming a native graph and its version. Scripts
// create graphs, fill them with playables and outputs, connect them, play or evaluate them and
// destroy them; every call checks the graph natively first.
using System;
using System.Runtime.CompilerServices;

namespace TovanEngine.Playables
{
    public partial struct PlayableGraph
    {
        public static PlayableGraph Create()
        {
            PlayableGraph graph;
            INTERNAL_CALL_CreateInternal(out graph);
            return graph;
        }

        internal bool IsNullHandle() { return m_Handle == IntPtr.Zero; }

        public bool IsValid() { return INTERNAL_CALL_IsValidInternal(ref this); }
        public void Destroy() { INTERNAL_CALL_DestroyInternal(ref this); }
        public void Play() { INTERNAL_CALL_PlayInternal(ref this); }
        public void Stop() { INTERNAL_CALL_StopInternal(ref this); }
        public bool IsPlaying() { return INTERNAL_CALL_IsPlayingInternal(ref this); }
        public bool IsDone() { return INTERNAL_CALL_IsDoneInternal(ref this); }
        public void Evaluate() { Evaluate(0.0f); }
        public void Evaluate(float deltaTime) { INTERNAL_CALL_EvaluateInternal(ref this, deltaTime); }
        public DirectorUpdateMode GetTimeUpdateMode() { return (DirectorUpdateMode)INTERNAL_CALL_GetUpdateModeInternal(ref this); }
        public void SetTimeUpdateMode(DirectorUpdateMode value) { INTERNAL_CALL_SetUpdateModeInternal(ref this, (int)value); }
        public object GetResolver() { return INTERNAL_CALL_GetResolverInternal(ref this); }
        public void SetResolver(object value) { INTERNAL_CALL_SetResolverInternal(ref this, value); }

        public int GetPlayableCount() { return INTERNAL_CALL_GetPlayableCountInternal(ref this); }
        public int GetRootPlayableCount() { return INTERNAL_CALL_GetRootPlayableCountInternal(ref this); }

        public Playable GetRootPlayable(int index)
        {
            PlayableHandle handle;
            INTERNAL_CALL_GetRootPlayableInternal(ref this, index, out handle);
            return new Playable(handle);
        }

        public int GetOutputCount() { return INTERNAL_CALL_GetOutputCountInternal(ref this); }

        public PlayableOutput GetOutput(int index)
        {
            PlayableOutputHandle handle;
            if (!INTERNAL_CALL_GetOutputInternal(ref this, index, out handle))
                return PlayableOutput.Null;
            return new PlayableOutput(handle);
        }

        public int GetOutputCountByType<T>() where T : struct, IPlayableOutput
        {
            return INTERNAL_CALL_GetOutputCountByTypeInternal(ref this, typeof(T));
        }

        public PlayableOutput GetOutputByType<T>(int index) where T : struct, IPlayableOutput
        {
            PlayableOutputHandle handle;
            if (!INTERNAL_CALL_GetOutputByTypeInternal(ref this, typeof(T), index, out handle))
                return PlayableOutput.Null;
            return new PlayableOutput(handle);
        }

        public bool Connect<U, V>(U source, int sourceOutputPort, V destination, int destinationInputPort)
            where U : struct, IPlayable
            where V : struct, IPlayable
        {
            PlayableHandle from = source.GetHandle();
            PlayableHandle to = destination.GetHandle();
            return INTERNAL_CALL_ConnectInternal(ref this, ref from, sourceOutputPort, ref to, destinationInputPort);
        }

        public void Disconnect<U>(U input, int inputPort) where U : struct, IPlayable
        {
            PlayableHandle handle = input.GetHandle();
            INTERNAL_CALL_DisconnectInternal(ref this, ref handle, inputPort);
        }

        public void DestroyPlayable<U>(U playable) where U : struct, IPlayable
        {
            PlayableHandle handle = playable.GetHandle();
            INTERNAL_CALL_DestroyPlayableInternal(ref this, ref handle);
        }

        public void DestroySubgraph<U>(U playable) where U : struct, IPlayable
        {
            PlayableHandle handle = playable.GetHandle();
            INTERNAL_CALL_DestroySubgraphInternal(ref this, ref handle);
        }

        public void DestroyOutput<U>(U output) where U : struct, IPlayableOutput
        {
            PlayableOutputHandle handle = output.GetHandle();
            INTERNAL_CALL_DestroyOutputInternal(ref this, ref handle);
        }

        internal PlayableHandle CreatePlayableHandle()
        {
            PlayableHandle handle;
            if (!INTERNAL_CALL_CreatePlayableHandleInternal(ref this, out handle))
                return PlayableHandle.Null;
            return handle;
        }

        internal static bool CreateScriptOutputInternal(PlayableGraph graph, string name, out PlayableOutputHandle handle)
        {
            return INTERNAL_CALL_CreateScriptOutputInternal(ref graph, name, out handle);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_CreateInternal(out PlayableGraph graph);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_IsValidInternal(ref PlayableGraph graph);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_DestroyInternal(ref PlayableGraph graph);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_PlayInternal(ref PlayableGraph graph);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_StopInternal(ref PlayableGraph graph);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_IsPlayingInternal(ref PlayableGraph graph);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_GetUpdateModeInternal(ref PlayableGraph graph);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetUpdateModeInternal(ref PlayableGraph graph, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_IsDoneInternal(ref PlayableGraph graph);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_EvaluateInternal(ref PlayableGraph graph, float deltaTime);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_GetPlayableCountInternal(ref PlayableGraph graph);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_GetRootPlayableCountInternal(ref PlayableGraph graph);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetRootPlayableInternal(ref PlayableGraph graph, int index, out PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_GetOutputCountInternal(ref PlayableGraph graph);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_GetOutputInternal(ref PlayableGraph graph, int index, out PlayableOutputHandle output);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_GetOutputCountByTypeInternal(ref PlayableGraph graph, Type outputType);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_GetOutputByTypeInternal(ref PlayableGraph graph, Type outputType, int index, out PlayableOutputHandle output);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern object INTERNAL_CALL_GetResolverInternal(ref PlayableGraph graph);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetResolverInternal(ref PlayableGraph graph, object value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_CreatePlayableHandleInternal(ref PlayableGraph graph, out PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_CreateScriptOutputInternal(ref PlayableGraph graph, string name, out PlayableOutputHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_ConnectInternal(ref PlayableGraph graph, ref PlayableHandle source, int sourceOutputPort, ref PlayableHandle destination, int destinationInputPort);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_DisconnectInternal(ref PlayableGraph graph, ref PlayableHandle playable, int inputPort);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_DestroyPlayableInternal(ref PlayableGraph graph, ref PlayableHandle playable);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_DestroySubgraphInternal(ref PlayableGraph graph, ref PlayableHandle playable);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_DestroyOutputInternal(ref PlayableGraph graph, ref PlayableOutputHandle output);
    }
}
