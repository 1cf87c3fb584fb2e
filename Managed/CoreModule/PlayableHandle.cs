// A playable as scripts hold it: a value naming a native node and its version. The default handle
// was never created; Null names no node. Every call checks the handle natively first.
using System;
using System.Runtime.CompilerServices;

namespace TovanEngine.Playables
{
    public partial struct PlayableHandle : IEquatable<PlayableHandle>
    {
        public static PlayableHandle Null
        {
            get
            {
                PlayableHandle handle;
                handle.m_Handle = IntPtr.Zero;
                handle.m_Version = 10;
                return handle;
            }
        }

        internal bool IsNullHandle() { return m_Handle == IntPtr.Zero; }
        internal bool IsValid() { return INTERNAL_CALL_IsValidInternal(ref this); }

        internal double GetDuration() { return INTERNAL_CALL_GetDurationInternal(ref this); }
        internal void SetDuration(double value) { INTERNAL_CALL_SetDurationInternal(ref this, value); }
        internal double GetSpeed() { return INTERNAL_CALL_GetSpeedInternal(ref this); }
        internal void SetSpeed(double value) { INTERNAL_CALL_SetSpeedInternal(ref this, value); }
        internal double GetTime() { return INTERNAL_CALL_GetTimeInternal(ref this); }
        internal void SetTime(double value) { INTERNAL_CALL_SetTimeInternal(ref this, value); }
        internal PlayState GetPlayState() { return (PlayState)INTERNAL_CALL_GetPlayStateInternal(ref this); }
        internal void SetPlayState(PlayState value) { INTERNAL_CALL_SetPlayStateInternal(ref this, (int)value); }
        internal bool GetPropagateSetTime() { return INTERNAL_CALL_GetPropagateSetTimeInternal(ref this); }
        internal void SetPropagateSetTime(bool value) { INTERNAL_CALL_SetPropagateSetTimeInternal(ref this, value); }
        internal bool IsDone() { return INTERNAL_CALL_IsDoneInternal(ref this); }
        internal void SetDone(bool value) { INTERNAL_CALL_SetDoneInternal(ref this, value); }
        internal bool CanChangeInputs() { return INTERNAL_CALL_CanChangeInputsInternal(ref this); }
        internal bool CanSetWeights() { return INTERNAL_CALL_CanSetWeightsInternal(ref this); }
        internal bool CanDestroy() { return INTERNAL_CALL_CanDestroyInternal(ref this); }
        internal int GetInputCount() { return INTERNAL_CALL_GetInputCountInternal(ref this); }
        internal void SetInputCount(int value) { INTERNAL_CALL_SetInputCountInternal(ref this, value); }
        internal int GetOutputCount() { return INTERNAL_CALL_GetOutputCountInternal(ref this); }
        internal void SetOutputCount(int value) { INTERNAL_CALL_SetOutputCountInternal(ref this, value); }

        internal PlayableHandle GetInput(int inputPort)
        {
            PlayableHandle input;
            INTERNAL_CALL_GetInputInternal(ref this, inputPort, out input);
            return input;
        }

        internal PlayableHandle GetOutput(int outputPort)
        {
            PlayableHandle output;
            INTERNAL_CALL_GetOutputInternal(ref this, outputPort, out output);
            return output;
        }

        internal void SetInputWeight(int inputIndex, float weight) { INTERNAL_CALL_SetInputWeightFromIndexInternal(ref this, inputIndex, weight); }
        internal void SetInputWeight(PlayableHandle input, float weight) { INTERNAL_CALL_SetInputWeightInternal(ref this, ref input, weight); }
        internal float GetInputWeight(int inputIndex) { return INTERNAL_CALL_GetInputWeightFromIndexInternal(ref this, inputIndex); }

        internal PlayableGraph GetGraph()
        {
            PlayableGraph graph;
            INTERNAL_CALL_GetGraphInternal(ref this, out graph);
            return graph;
        }

        internal Type GetPlayableType() { return INTERNAL_CALL_GetPlayableTypeOf(ref this); }
        internal void SetScriptInstance(object scriptInstance) { INTERNAL_CALL_SetScriptInstance(ref this, scriptInstance); }
        internal object GetScriptInstance() { return INTERNAL_CALL_GetScriptInstance(ref this); }

        internal T GetObject<T>() where T : class
        {
            return IsValid() ? GetScriptInstance() as T : null;
        }

        public bool Equals(PlayableHandle other) { return m_Handle == other.m_Handle && m_Version == other.m_Version; }
        public override bool Equals(object other) { return other is PlayableHandle && Equals((PlayableHandle)other); }
        public override int GetHashCode() { return m_Handle.GetHashCode() ^ m_Version.GetHashCode(); }
        public static bool operator ==(PlayableHandle x, PlayableHandle y) { return x.Equals(y); }
        public static bool operator !=(PlayableHandle x, PlayableHandle y) { return !x.Equals(y); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_IsValidInternal(ref PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern double INTERNAL_CALL_GetDurationInternal(ref PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetDurationInternal(ref PlayableHandle handle, double value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern double INTERNAL_CALL_GetSpeedInternal(ref PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetSpeedInternal(ref PlayableHandle handle, double value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern double INTERNAL_CALL_GetTimeInternal(ref PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetTimeInternal(ref PlayableHandle handle, double value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_GetPlayStateInternal(ref PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetPlayStateInternal(ref PlayableHandle handle, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_GetPropagateSetTimeInternal(ref PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetPropagateSetTimeInternal(ref PlayableHandle handle, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_IsDoneInternal(ref PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetDoneInternal(ref PlayableHandle handle, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_CanChangeInputsInternal(ref PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_CanSetWeightsInternal(ref PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_CanDestroyInternal(ref PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_GetInputCountInternal(ref PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_GetOutputCountInternal(ref PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetInputCountInternal(ref PlayableHandle handle, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetOutputCountInternal(ref PlayableHandle handle, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetInputInternal(ref PlayableHandle handle, int index, out PlayableHandle input);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetOutputInternal(ref PlayableHandle handle, int index, out PlayableHandle output);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetInputWeightFromIndexInternal(ref PlayableHandle handle, int index, float weight);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetInputWeightInternal(ref PlayableHandle handle, ref PlayableHandle input, float weight);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float INTERNAL_CALL_GetInputWeightFromIndexInternal(ref PlayableHandle handle, int index);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetGraphInternal(ref PlayableHandle handle, out PlayableGraph graph);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Type INTERNAL_CALL_GetPlayableTypeOf(ref PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetScriptInstance(ref PlayableHandle handle, object scriptInstance);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern object INTERNAL_CALL_GetScriptInstance(ref PlayableHandle handle);
    }
}
