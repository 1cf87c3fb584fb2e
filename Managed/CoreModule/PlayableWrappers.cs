// The typed wrappers scripts pass around: the plain Playable, a ScriptPlayable running a
// behaviour, the plain PlayableOutput and the ScriptPlayableOutput, and the extension methods that
// work on any of them through their handles.
using System;

namespace TovanEngine.Playables
{
    public interface IPlayable
    {
        PlayableHandle GetHandle();
    }

    public interface IPlayableOutput
    {
        PlayableOutputHandle GetHandle();
    }

    public partial struct Playable : IPlayable, IEquatable<Playable>
    {
        public static Playable Null { get { return new Playable(PlayableHandle.Null); } }

        public Playable(PlayableHandle handle) { m_Handle = handle; }

        public static Playable Create(PlayableGraph graph, int inputCount = 0)
        {
            Playable playable = new Playable(graph.CreatePlayableHandle());
            playable.SetInputCount(inputCount);
            return playable;
        }

        public PlayableHandle GetHandle() { return m_Handle; }
        public bool IsNull() { return m_Handle.IsNullHandle(); }
        public Type GetPlayableType() { return m_Handle.GetPlayableType(); }
        public bool Equals(Playable other) { return m_Handle == other.m_Handle; }
        public override bool Equals(object other) { return other is Playable && Equals((Playable)other); }
        public override int GetHashCode() { return m_Handle.GetHashCode(); }
    }

    // A playable whose behaviour is a new T: the engine calls the behaviour's methods as the
    // graph plays.
    public struct ScriptPlayable<T> : IPlayable, IEquatable<ScriptPlayable<T>> where T : PlayableBehaviour, new()
    {
        PlayableHandle m_Handle;

        public static ScriptPlayable<T> Null { get { return new ScriptPlayable<T>(PlayableHandle.Null); } }

        internal ScriptPlayable(PlayableHandle handle) { m_Handle = handle; }

        public static ScriptPlayable<T> Create(PlayableGraph graph, int inputCount = 0)
        {
            PlayableHandle handle = graph.CreatePlayableHandle();
            if (!handle.IsValid())
                return Null;
            handle.SetScriptInstance(new T());
            handle.SetInputCount(inputCount);
            return new ScriptPlayable<T>(handle);
        }

        public PlayableHandle GetHandle() { return m_Handle; }
        public T GetBehaviour() { return m_Handle.GetObject<T>(); }
        public bool Equals(ScriptPlayable<T> other) { return m_Handle == other.m_Handle; }
        public override bool Equals(object other) { return other is ScriptPlayable<T> && Equals((ScriptPlayable<T>)other); }
        public override int GetHashCode() { return m_Handle.GetHashCode(); }

        public static implicit operator Playable(ScriptPlayable<T> playable) { return new Playable(playable.m_Handle); }
        public static explicit operator ScriptPlayable<T>(Playable playable) { return new ScriptPlayable<T>(playable.GetHandle()); }
    }

    public partial struct PlayableOutput : IPlayableOutput, IEquatable<PlayableOutput>
    {
        public static PlayableOutput Null { get { return new PlayableOutput(PlayableOutputHandle.Null); } }

        public PlayableOutput(PlayableOutputHandle handle) { m_Handle = handle; }

        public PlayableOutputHandle GetHandle() { return m_Handle; }
        public bool IsOutputNull() { return m_Handle.IsNullHandle(); }
        public Type GetPlayableOutputType() { return m_Handle.GetPlayableOutputType(); }
        public bool Equals(PlayableOutput other) { return m_Handle == other.m_Handle; }
        public override bool Equals(object other) { return other is PlayableOutput && Equals((PlayableOutput)other); }
        public override int GetHashCode() { return m_Handle.GetHashCode(); }
    }

    // An output whose processing runs the ProcessFrame of every playing behaviour below its source.
    public partial struct ScriptPlayableOutput : IPlayableOutput
    {
        public static ScriptPlayableOutput Null { get { return new ScriptPlayableOutput(PlayableOutputHandle.Null); } }

        internal ScriptPlayableOutput(PlayableOutputHandle handle) { m_Handle = handle; }

        public static ScriptPlayableOutput Create(PlayableGraph graph, string name)
        {
            PlayableOutputHandle handle;
            if (!PlayableGraph.CreateScriptOutputInternal(graph, name, out handle))
                return Null;
            return new ScriptPlayableOutput(handle);
        }

        public PlayableOutputHandle GetHandle() { return m_Handle; }

        public static implicit operator PlayableOutput(ScriptPlayableOutput output) { return new PlayableOutput(output.m_Handle); }
        public static explicit operator ScriptPlayableOutput(PlayableOutput output) { return new ScriptPlayableOutput(output.GetHandle()); }
    }

    public static class PlayableExtensions
    {
        public static bool IsNull<U>(this U playable) where U : struct, IPlayable { return playable.GetHandle().IsNullHandle(); }
        public static bool IsValid<U>(this U playable) where U : struct, IPlayable { return playable.GetHandle().IsValid(); }
        public static void Destroy<U>(this U playable) where U : struct, IPlayable { playable.GetHandle().GetGraph().DestroyPlayable(playable); }
        public static PlayableGraph GetGraph<U>(this U playable) where U : struct, IPlayable { return playable.GetHandle().GetGraph(); }
        public static void Play<U>(this U playable) where U : struct, IPlayable { playable.GetHandle().SetPlayState(PlayState.Playing); }
        public static void Pause<U>(this U playable) where U : struct, IPlayable { playable.GetHandle().SetPlayState(PlayState.Paused); }
        public static PlayState GetPlayState<U>(this U playable) where U : struct, IPlayable { return playable.GetHandle().GetPlayState(); }
        public static void SetPlayState<U>(this U playable, PlayState value) where U : struct, IPlayable { playable.GetHandle().SetPlayState(value); }
        public static void SetSpeed<U>(this U playable, double value) where U : struct, IPlayable { playable.GetHandle().SetSpeed(value); }
        public static double GetSpeed<U>(this U playable) where U : struct, IPlayable { return playable.GetHandle().GetSpeed(); }
        public static void SetDuration<U>(this U playable, double value) where U : struct, IPlayable { playable.GetHandle().SetDuration(value); }
        public static double GetDuration<U>(this U playable) where U : struct, IPlayable { return playable.GetHandle().GetDuration(); }
        public static void SetTime<U>(this U playable, double value) where U : struct, IPlayable { playable.GetHandle().SetTime(value); }
        public static double GetTime<U>(this U playable) where U : struct, IPlayable { return playable.GetHandle().GetTime(); }
        public static bool IsDone<U>(this U playable) where U : struct, IPlayable { return playable.GetHandle().IsDone(); }
        public static void SetDone<U>(this U playable, bool value) where U : struct, IPlayable { playable.GetHandle().SetDone(value); }
        public static bool GetPropagateSetTime<U>(this U playable) where U : struct, IPlayable { return playable.GetHandle().GetPropagateSetTime(); }
        public static void SetPropagateSetTime<U>(this U playable, bool value) where U : struct, IPlayable { playable.GetHandle().SetPropagateSetTime(value); }
        public static bool CanChangeInputs<U>(this U playable) where U : struct, IPlayable { return playable.GetHandle().CanChangeInputs(); }
        public static bool CanSetWeights<U>(this U playable) where U : struct, IPlayable { return playable.GetHandle().CanSetWeights(); }
        public static bool CanDestroy<U>(this U playable) where U : struct, IPlayable { return playable.GetHandle().CanDestroy(); }
        public static int GetInputCount<U>(this U playable) where U : struct, IPlayable { return playable.GetHandle().GetInputCount(); }
        public static void SetInputCount<U>(this U playable, int value) where U : struct, IPlayable { playable.GetHandle().SetInputCount(value); }
        public static int GetOutputCount<U>(this U playable) where U : struct, IPlayable { return playable.GetHandle().GetOutputCount(); }
        public static void SetOutputCount<U>(this U playable, int value) where U : struct, IPlayable { playable.GetHandle().SetOutputCount(value); }
        public static Playable GetInput<U>(this U playable, int inputPort) where U : struct, IPlayable { return new Playable(playable.GetHandle().GetInput(inputPort)); }
        public static Playable GetOutput<U>(this U playable, int outputPort) where U : struct, IPlayable { return new Playable(playable.GetHandle().GetOutput(outputPort)); }
        public static void SetInputWeight<U>(this U playable, int inputIndex, float weight) where U : struct, IPlayable { playable.GetHandle().SetInputWeight(inputIndex, weight); }

        public static void SetInputWeight<U, V>(this U playable, V input, float weight)
            where U : struct, IPlayable
            where V : struct, IPlayable
        {
            playable.GetHandle().SetInputWeight(input.GetHandle(), weight);
        }

        public static float GetInputWeight<U>(this U playable, int inputIndex) where U : struct, IPlayable { return playable.GetHandle().GetInputWeight(inputIndex); }

        public static void ConnectInput<U, V>(this U playable, int inputIndex, V sourcePlayable, int sourceOutputIndex)
            where U : struct, IPlayable
            where V : struct, IPlayable
        {
            playable.GetGraph().Connect(sourcePlayable, sourceOutputIndex, playable, inputIndex);
        }

        // Connects the source's output port to a new input of the playable and weighs it; the new
        // input's index.
        public static int AddInput<U, V>(this U playable, V sourcePlayable, int sourceOutputIndex, float weight = 0.0f)
            where U : struct, IPlayable
            where V : struct, IPlayable
        {
            int inputIndex = playable.GetInputCount();
            playable.SetInputCount(inputIndex + 1);
            playable.ConnectInput(inputIndex, sourcePlayable, sourceOutputIndex);
            playable.SetInputWeight(inputIndex, weight);
            return inputIndex;
        }
    }

    public static class PlayableOutputExtensions
    {
        public static bool IsOutputNull<U>(this U output) where U : struct, IPlayableOutput { return output.GetHandle().IsNullHandle(); }
        public static bool IsOutputValid<U>(this U output) where U : struct, IPlayableOutput { return output.GetHandle().IsValid(); }
        public static Object GetReferenceObject<U>(this U output) where U : struct, IPlayableOutput { return output.GetHandle().GetReferenceObject(); }
        public static void SetReferenceObject<U>(this U output, Object value) where U : struct, IPlayableOutput { output.GetHandle().SetReferenceObject(value); }
        public static object GetUserData<U>(this U output) where U : struct, IPlayableOutput { return output.GetHandle().GetUserData(); }
        public static void SetUserData<U>(this U output, object value) where U : struct, IPlayableOutput { output.GetHandle().SetUserData(value); }
        public static Playable GetSourcePlayable<U>(this U output) where U : struct, IPlayableOutput { return new Playable(output.GetHandle().GetSourcePlayable()); }

        public static void SetSourcePlayable<U, V>(this U output, V value)
            where U : struct, IPlayableOutput
            where V : struct, IPlayable
        {
            output.GetHandle().SetSourcePlayable(value.GetHandle());
        }

        public static int GetSourceInputPort<U>(this U output) where U : struct, IPlayableOutput { return output.GetHandle().GetSourceInputPort(); }
        public static void SetSourceInputPort<U>(this U output, int value) where U : struct, IPlayableOutput { output.GetHandle().SetSourceInputPort(value); }
        public static float GetWeight<U>(this U output) where U : struct, IPlayableOutput { return output.GetHandle().GetWeight(); }
        public static void SetWeight<U>(this U output, float value) where U : struct, IPlayableOutput { output.GetHandle().SetWeight(value); }
    }
}
