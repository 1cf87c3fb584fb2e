using System;
using System.Reflection;
using System.Runtime.CompilerServices;
using TovanEngine;
using TovanEngine.Playables;

namespace DirectorTests
{
    // Natives the tests register for their scripts.
    public static class Native
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void CreateScriptPlayable(ref PlayableGraph graph, PlayableBehaviour behaviour, double duration, out PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void CheckGraph(ref PlayableGraph graph);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool CheckPlayable(ref PlayableHandle handle, bool allowNull);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetInputCount(ref PlayableHandle handle, int count);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool Connect(ref PlayableGraph graph, ref PlayableHandle source, ref PlayableHandle destination);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void GetCurrentGraph(PlayableDirector self, ref PlayableGraph graph);
    }

    public class LoggingBehaviour : PlayableBehaviour
    {
        public static string log = "";
        public static FrameData.EvaluationType lastEvaluation;

        public static void Add(string entry) { log += (log.Length == 0 ? "" : ",") + entry; }
        public static string TakeLog()
        {
            string taken = log;
            log = "";
            return taken;
        }

        public override void OnPlayableCreate(Playable playable) { Add("OnPlayableCreate"); }
        public override void OnPlayableDestroy(Playable playable) { Add("OnPlayableDestroy"); }
        public override void OnGraphStart(Playable playable) { Add("OnGraphStart"); }
        public override void OnGraphStop(Playable playable) { Add("OnGraphStop"); }
        public override void OnBehaviourPlay(Playable playable, FrameData info) { Add("OnBehaviourPlay"); }
        public override void OnBehaviourPause(Playable playable, FrameData info) { Add("OnBehaviourPause"); }
        public override void PrepareFrame(Playable playable, FrameData info)
        {
            lastEvaluation = info.evaluationType;
            Add("PrepareFrame");
        }
        public override void ProcessFrame(Playable playable, FrameData info, object playerData) { Add("ProcessFrame"); }
    }

    public class NoCallbacks : PlayableBehaviour
    {
        public float value;
    }

    public class GenericBase : PlayableBehaviour
    {
        public override void PrepareFrame(Playable playable, FrameData info) { LoggingBehaviour.Add("GenericPrepare"); }
    }

    public class Gen<T> : GenericBase
    {
        public T item;
    }

    public class Thrower : PlayableBehaviour
    {
        public override void PrepareFrame(Playable playable, FrameData info) { throw new InvalidOperationException("thrown in PrepareFrame"); }
        public override void ProcessFrame(Playable playable, FrameData info, object playerData) { LoggingBehaviour.Add("ProcessAfterThrow"); }
    }

    public struct Nested
    {
        public int pad;
        public float value;
    }

    public class Fields : PlayableBehaviour
    {
        public float f;
        public int i;
        public double d;
        public bool b;
        public Nested nested;
    }

    public class TwoSecondAsset : PlayableAsset
    {
        public override Playable CreatePlayable(PlayableGraph graph, GameObject owner)
        {
            PlayableHandle handle;
            Native.CreateScriptPlayable(ref graph, new LoggingBehaviour(), 2.0, out handle);
            return new Playable(handle);
        }

        public override double duration { get { return 2.0; } }
    }

    public class NullAsset : PlayableAsset
    {
        public override Playable CreatePlayable(PlayableGraph graph, GameObject owner) { return Playable.Null; }
    }

    public class EndlessAsset : PlayableAsset
    {
        public override Playable CreatePlayable(PlayableGraph graph, GameObject owner) { return Playable.Null; }
    }

    // Each call answers "ok", or the exception's type and message.
    public static class Calls
    {
        static string Describe(Exception e)
        {
            ArgumentNullException argumentNull = e as ArgumentNullException;
            string message = argumentNull != null ? argumentNull.ParamName : e.Message;
            return e.GetType().Name + ": " + message;
        }

        public static string CheckGraph(PlayableGraph graph)
        {
            try { Native.CheckGraph(ref graph); return "ok"; }
            catch (Exception e) { return Describe(e); }
        }

        public static string CheckPlayable(PlayableHandle handle, bool allowNull)
        {
            try { return Native.CheckPlayable(ref handle, allowNull) ? "true" : "false"; }
            catch (Exception e) { return Describe(e); }
        }

        public static string SetInputCount(PlayableHandle handle, int count)
        {
            try { Native.SetInputCount(ref handle, count); return "ok"; }
            catch (Exception e) { return Describe(e); }
        }

        public static string Connect(PlayableGraph graph, PlayableHandle source, PlayableHandle destination)
        {
            try { return Native.Connect(ref graph, ref source, ref destination) ? "connected" : "ok"; }
            catch (Exception e) { return Describe(e); }
        }

        public static string LastEvaluation() { return LoggingBehaviour.lastEvaluation.ToString(); }

        public static Type IntGenType() { return typeof(Gen<int>); }

        public static string TimeOf(PlayableDirector director)
        {
            try { return director.time.ToString(); }
            catch (Exception e) { return Describe(e); }
        }

        // The graph a null director writes: the null handle, then the exception.
        public static string GraphOfNullDirector(PlayableGraph seed)
        {
            PlayableGraph graph = seed;
            string outcome = "ok";
            try { Native.GetCurrentGraph(null, ref graph); }
            catch (Exception e) { outcome = Describe(e); }
            return outcome + " " + Describe(graph);
        }

        // A graph handle as "graph <pointer> version <version>".
        public static string Describe(PlayableGraph graph)
        {
            const BindingFlags kFields = BindingFlags.NonPublic | BindingFlags.Instance;
            object boxed = graph;
            IntPtr handle = (IntPtr)typeof(PlayableGraph).GetField("m_Handle", kFields).GetValue(boxed);
            int version = (int)typeof(PlayableGraph).GetField("m_Version", kFields).GetValue(boxed);
            return "graph " + handle.ToInt64() + " version " + version;
        }
    }
}

namespace DirectorTests
{
    // The benchmark's behaviour: the two frame callbacks with the least work a script does.
    public class CountingBehaviour : PlayableBehaviour
    {
        public int prepared;
        public int processed;

        public override void PrepareFrame(Playable playable, FrameData info) { prepared++; }
        public override void ProcessFrame(Playable playable, FrameData info, object playerData) { processed++; }
    }
}
