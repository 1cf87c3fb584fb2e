// Playable graphs built by a script: the handle checks of every call, building and editing a
// graph, script outputs and their behaviours, destroying graphs, and a graph on the DSP clock.
// Each check logs one line, compared with PlayableChecks.expected.
using System;
using System.Collections;
using System.Runtime.CompilerServices;
using TovanEngine;
using TovanEngine.Playables;

public class LoggingBehaviour : PlayableBehaviour
{
    public static string log = "";
    static void Add(string what) { log += (log.Length == 0 ? "" : ",") + what; }

    public override void OnPlayableCreate(Playable playable) { Add("OnPlayableCreate"); }
    public override void OnPlayableDestroy(Playable playable) { Add("OnPlayableDestroy"); }
    public override void OnGraphStart(Playable playable) { Add("OnGraphStart"); }
    public override void OnGraphStop(Playable playable) { Add("OnGraphStop"); }
    public override void OnBehaviourPlay(Playable playable, FrameData info) { Add("OnBehaviourPlay"); }
    public override void OnBehaviourPause(Playable playable, FrameData info) { Add("OnBehaviourPause"); }
    public override void PrepareFrame(Playable playable, FrameData info) { Add("PrepareFrame"); }
    public override void ProcessFrame(Playable playable, FrameData info, object playerData) { Add("ProcessFrame " + info.deltaTime); }
}

public class PlayableChecks : MonoBehaviour
{
    const string kGraphNeverCreated = "InvalidOperationException: This PlayableGraph is invalid. To create a valid PlayableGraph, please use the CreateGraph method.";
    const string kOutputNeverCreated = "InvalidOperationException: This PlayableOutput is invalid. To create a valid PlayableOutput, please use the PlayableGraph.CreateOutput method.";
    const string kPlayableNeverCreated = "ArgumentException: The playable passed as an argument is invalid. To create a valid playable, please use the appropriate Create method";
    const string kPlayableNull = "ArgumentNullException: The playable passed as an argument is null. Call IsValid() on playables to verify that they are valid before you use them.";
    const string kPlayableDeleted = "InvalidOperationException: The playable passed as an argument is invalid. It may have been deleted.";

    static string Outcome(Action action)
    {
        try
        {
            action();
            return "no exception";
        }
        catch (ArgumentNullException e)
        {
            return "ArgumentNullException: " + e.ParamName;
        }
        catch (Exception e)
        {
            return e.GetType().Name + ": " + e.Message;
        }
    }

    // Logs that every call raised `expected`, or each call that did not.
    static void ExpectAll(string what, string expected, params Action[] calls)
    {
        bool all = true;
        for (int i = 0; i < calls.Length; ++i)
        {
            string seen = Outcome(calls[i]);
            if (seen != expected)
            {
                Debug.Log(what + " call " + i + ": " + seen);
                all = false;
            }
        }
        if (all)
            Debug.Log(what + ": every call raised " + expected);
    }

    static Action[] PlayableCalls(Playable p, Playable other)
    {
        return new Action[] {
            () => p.GetDuration(), () => p.SetDuration(1), () => p.GetSpeed(), () => p.SetSpeed(1), () => p.GetTime(), () => p.SetTime(1),
            () => p.GetPlayState(), () => p.SetPlayState(PlayState.Paused), () => p.GetPropagateSetTime(), () => p.SetPropagateSetTime(true),
            () => p.IsDone(), () => p.SetDone(true), () => p.CanChangeInputs(), () => p.CanSetWeights(), () => p.CanDestroy(),
            () => p.GetInputCount(), () => p.GetOutputCount(), () => p.SetInputCount(1), () => p.SetOutputCount(1), () => p.GetInput(0),
            () => p.GetOutput(0), () => p.SetInputWeight(0, 1), () => p.SetInputWeight(other, 1), () => p.GetInputWeight(0),
            () => p.GetGraph(), () => p.GetPlayableType(),
        };
    }

    static void ValidationTable()
    {
        PlayableGraph g = new PlayableGraph();
        Playable p = new Playable();
        PlayableOutput o = new PlayableOutput();
        ExpectAll("default graph", kGraphNeverCreated,
            () => g.Destroy(), () => g.Play(), () => g.Stop(), () => g.IsPlaying(), () => g.IsDone(), () => g.Evaluate(1),
            () => g.GetTimeUpdateMode(), () => g.SetTimeUpdateMode(DirectorUpdateMode.Manual), () => g.GetResolver(), () => g.SetResolver(null),
            () => g.GetPlayableCount(), () => g.GetRootPlayableCount(), () => g.GetRootPlayable(0), () => g.GetOutputCount(),
            () => g.GetOutput(0), () => g.GetOutputCountByType<ScriptPlayableOutput>(), () => g.GetOutputByType<ScriptPlayableOutput>(0),
            () => Playable.Create(g), () => ScriptPlayableOutput.Create(g, "A"), () => g.Connect(p, 0, p, 0), () => g.Disconnect(p, 0),
            () => g.DestroyPlayable(p), () => g.DestroySubgraph(p), () => g.DestroyOutput(o));
        ExpectAll("default output", kOutputNeverCreated,
            () => o.GetPlayableOutputType(), () => o.GetSourcePlayable(), () => o.SetSourcePlayable(p), () => o.GetSourceInputPort(),
            () => o.SetSourceInputPort(0), () => o.GetWeight(), () => o.SetWeight(1), () => o.GetUserData(), () => o.SetUserData(null),
            () => o.GetReferenceObject(), () => o.SetReferenceObject(null));
        ExpectAll("default playable", kPlayableNeverCreated, PlayableCalls(p, p));
        ExpectAll("null playable", kPlayableNull, PlayableCalls(Playable.Null, Playable.Null));
        Debug.Log("IsValid of default handles: graph " + Outcome(() => g.IsValid()) + " " + g.IsValid() + ", output " +
            Outcome(() => o.IsOutputValid()) + " " + o.IsOutputValid() + ", playable " + Outcome(() => p.IsValid()) + " " + p.IsValid());
    }

    PlayableGraph m_Building;
    Playable m_Destroyed;
    Playable m_DestroyedCopy;
    Playable m_SubgraphRoot;

    void GraphBuilding()
    {
        PlayableGraph graph = PlayableGraph.Create();
        m_Building = graph;
        graph.SetTimeUpdateMode(DirectorUpdateMode.Manual);
        Playable mixer = Playable.Create(graph, 2);
        mixer.SetInputCount(4);
        Debug.Log("grown to " + mixer.GetInputCount() + ": port 2 " + (mixer.GetInput(2).IsNull() ? "empty" : "connected") + " weight " +
            mixer.GetInputWeight(2) + ", port 3 " + (mixer.GetInput(3).IsNull() ? "empty" : "connected") + " weight " + mixer.GetInputWeight(3));
        Debug.Log("SetInputCount(-1) " + Outcome(() => mixer.SetInputCount(-1)) + ", count " + mixer.GetInputCount());
        Debug.Log("SetInputCount(100000) " + Outcome(() => mixer.SetInputCount(100000)) + ", count " + mixer.GetInputCount());
        Debug.Log("SetOutputCount(100000) " + Outcome(() => mixer.SetOutputCount(100000)) + ", count " + mixer.GetOutputCount());
        Debug.Log("GetInputWeight(-1) " + mixer.GetInputWeight(-1) + ", GetInputWeight(count) " + mixer.GetInputWeight(mixer.GetInputCount()));
        Debug.Log("GetInput(int.MinValue) null " + mixer.GetInput(int.MinValue).IsNull() + ", GetInput(int.MaxValue) null " + mixer.GetInput(int.MaxValue).IsNull());
        Debug.Log("GetRootPlayable(int.MaxValue) null " + graph.GetRootPlayable(int.MaxValue).IsNull() + ", GetRootPlayable(-1) null " + graph.GetRootPlayable(-1).IsNull());

        Playable a = Playable.Create(graph, 0);
        Playable b = Playable.Create(graph, 0);
        Debug.Log("Connect a into port 0 " + graph.Connect(a, 0, mixer, 0) + ", input 0 is a " + mixer.GetInput(0).Equals(a));
        Debug.Log("Connect b into port 1 " + graph.Connect(b, 0, mixer, 1) + ", roots " + graph.GetRootPlayableCount());
        mixer.SetPropagateSetTime(true);
        mixer.SetTime(2.5);
        Debug.Log("SetTime(2.5) with propagation: mixer " + mixer.GetTime() + ", a " + a.GetTime() + ", b " + b.GetTime());
        mixer.SetPropagateSetTime(false);
        mixer.SetTime(1.0);
        Debug.Log("SetTime(1) without propagation: mixer " + mixer.GetTime() + ", a " + a.GetTime());
        mixer.SetInputWeight(b, 0.25f);
        Debug.Log("weight of b by its playable " + mixer.GetInputWeight(1));

        PlayableGraph other = PlayableGraph.Create();
        Playable foreign = Playable.Create(other, 1);
        Playable foreignSource = Playable.Create(other, 0);
        other.Connect(foreignSource, 0, foreign, 0);
        graph.Disconnect(foreign, 0);
        Debug.Log("Disconnect through another graph: input kept " + foreign.GetInput(0).Equals(foreignSource));
        Debug.Log("Connect across graphs " + graph.Connect(foreignSource, 0, mixer, 2));
        other.Destroy();

        ScriptPlayableOutput first = ScriptPlayableOutput.Create(graph, "A");
        ScriptPlayableOutput second = ScriptPlayableOutput.Create(graph, "A");
        Debug.Log("two outputs named A: " + graph.GetOutputCount() + " outputs, distinct handles " + (first.GetHandle() != second.GetHandle()));
        Debug.Log("outputs of type ScriptPlayableOutput " + graph.GetOutputCountByType<ScriptPlayableOutput>() + ", of type PlayableOutput " +
            graph.GetOutputCountByType<PlayableOutput>() + ", type of output 0 " + graph.GetOutput(0).GetPlayableOutputType().Name);
        Debug.Log("GetOutputByType<ScriptPlayableOutput>(1) is the second " + graph.GetOutputByType<ScriptPlayableOutput>(1).Equals((PlayableOutput)second) +
            ", index 2 null " + graph.GetOutputByType<ScriptPlayableOutput>(2).IsOutputNull());
        first.SetSourcePlayable(mixer);
        first.SetWeight(0.5f);
        first.SetUserData("user data");
        first.SetReferenceObject(gameObject);
        Debug.Log("output source is the mixer " + first.GetSourcePlayable().Equals(mixer) + ", port " + first.GetSourceInputPort() + ", weight " +
            first.GetWeight() + ", user data " + first.GetUserData() + ", reference " + first.GetReferenceObject().name);
        GameObject doomed = new GameObject("doomed");
        second.SetReferenceObject(doomed);
        DestroyImmediate(doomed);
        Debug.Log("reference to a destroyed object is null " + (second.GetReferenceObject() == null));

        Playable fixedInputs = new Playable(TovanEngine.Animations.AnimatorControllerPlayable.Create(graph, null).GetHandle());
        Playable d = Playable.Create(graph, 0);
        Debug.Log("Connect into fixed inputs " + graph.Connect(d, 0, fixedInputs, 0) + ", d's outputs " + d.GetOutput(0).IsNull());
        fixedInputs.SetInputWeight(0, 1);
        Debug.Log("controller playable can change inputs " + fixedInputs.CanChangeInputs() + ", set weights " + fixedInputs.CanSetWeights());
        Debug.Log("plain playable can change inputs " + mixer.CanChangeInputs() + ", set weights " + mixer.CanSetWeights() + ", destroy " + mixer.CanDestroy());

        // A subgraph: the mixer reads a and b; c stays.
        Playable c = Playable.Create(graph, 0);
        m_SubgraphRoot = mixer;
        Debug.Log("before DestroySubgraph " + graph.GetPlayableCount() + " playables");
        graph.DestroySubgraph(mixer);
        m_Destroyed = c;
        m_DestroyedCopy = c;
        graph.DestroyPlayable(c);
    }

    void AfterDestroy()
    {
        Debug.Log("after DestroySubgraph and DestroyPlayable " + m_Building.GetPlayableCount() + " playables");
        Debug.Log("destroyed copy GetTime " + Outcome(() => m_DestroyedCopy.GetTime()));
        Debug.Log("destroyed copy IsValid " + m_DestroyedCopy.IsValid() + ", subgraph root IsValid " + m_SubgraphRoot.IsValid());
        Debug.Log("DestroyPlayable of a destroyed copy " + Outcome(() => m_Building.DestroyPlayable(m_Destroyed)));
        m_Building.Destroy();
    }

    PlayableGraph m_Scripted;
    ScriptPlayable<LoggingBehaviour> m_ScriptPlayable;
    PlayableGraph m_ScriptedCopy;
    ScriptPlayableOutput m_ScriptedOutput;
    WeakReference m_Behaviour;

    [MethodImpl(MethodImplOptions.NoInlining)]
    void ScriptOutput()
    {
        PlayableGraph graph = PlayableGraph.Create();
        m_Scripted = graph;
        m_ScriptedCopy = graph;
        graph.SetTimeUpdateMode(DirectorUpdateMode.Manual);
        ScriptPlayable<LoggingBehaviour> playable = ScriptPlayable<LoggingBehaviour>.Create(graph);
        m_ScriptPlayable = playable;
        m_Behaviour = new WeakReference(playable.GetBehaviour());
        ScriptPlayableOutput output = ScriptPlayableOutput.Create(graph, "script");
        m_ScriptedOutput = output;
        output.SetSourcePlayable(playable);
        graph.Play();
        graph.Evaluate(0.5f);
        graph.Evaluate(0.25f);
        Debug.Log("behaviour callbacks: " + LoggingBehaviour.log);
        Debug.Log("behaviour's playable time " + playable.GetTime());
        LoggingBehaviour.log = "";
        graph.Destroy();
        Debug.Log("after Destroy: graph " + m_Scripted.IsValid() + ", graph copy " + m_ScriptedCopy.IsValid());
        Debug.Log("a call on the destroyed graph " + Outcome(() => m_ScriptedCopy.Play()));
    }

    void Collected()
    {
        Debug.Log("a frame after Destroy: playable " + m_ScriptPlayable.IsValid() + ", output " + m_ScriptedOutput.IsOutputValid());
        Debug.Log("callbacks while the graph went: " + LoggingBehaviour.log);
        GC.Collect();
        GC.WaitForPendingFinalizers();
        GC.Collect();
        Debug.Log("behaviour collected after the graph's destruction " + !m_Behaviour.IsAlive);
    }

    PlayableGraph m_Dsp;
    Playable m_DspPlayable;
    PlayableGraph m_GameTime;
    Playable m_GameTimePlayable;
    float m_DspStart;
    double m_GameTimeSettled;

    static Playable PlayingPlayable(PlayableGraph graph)
    {
        Playable playable = Playable.Create(graph, 0);
        ScriptPlayableOutput.Create(graph, "clock").SetSourcePlayable(playable);
        graph.Play();
        return playable;
    }

    // With the game's time stopped only the DSP clock moves: a graph on it advances, one on game
    // time stands still.
    void DspGraph()
    {
        Time.timeScale = 0.0f;
        m_Dsp = PlayableGraph.Create();
        Debug.Log("a new graph's update mode " + m_Dsp.GetTimeUpdateMode());
        m_DspPlayable = PlayingPlayable(m_Dsp);
        m_GameTime = PlayableGraph.Create();
        m_GameTime.SetTimeUpdateMode(DirectorUpdateMode.GameTime);
        m_GameTimePlayable = PlayingPlayable(m_GameTime);
        m_DspStart = Time.realtimeSinceStartup;
    }

    int m_Frame;
    bool m_Done;

    void Start()
    {
        ValidationTable();
        GraphBuilding();
        ScriptOutput();
        DspGraph();
    }

    void Update()
    {
        ++m_Frame;
        if (m_Done)
            return;
        if (m_Frame == 2)
            AfterDestroy();
        if (m_Frame == 3)
        {
            Collected();
            // The frame that started the graphs may have begun before the time scale changed.
            m_GameTimeSettled = m_GameTimePlayable.GetTime();
        }
        // The DSP clock runs in real time under the disk driver; wait for a quarter of a second of
        // it, or give up after ten seconds.
        double time = m_DspPlayable.GetTime();
        float elapsed = Time.realtimeSinceStartup - m_DspStart;
        if (m_Frame > 3 && (time > 0.25 || elapsed > 10.0f))
        {
            Debug.Log("DSP graph advanced past 0.25 s " + (time > 0.25) + ", game-time graph stood still " + (m_GameTimePlayable.GetTime() == m_GameTimeSettled));
            Debug.Log("DSP graph at " + time.ToString("F3") + " s after " + elapsed.ToString("F3") + " s");
            m_Dsp.Destroy();
            m_GameTime.Destroy();
            Debug.Log("PlayableChecks done");
            m_Done = true;
            Application.Quit();
        }
    }
}
