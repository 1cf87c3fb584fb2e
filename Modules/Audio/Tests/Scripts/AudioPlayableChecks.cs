// The audio playables' script calls: what each reads and writes, and the handle checks of every
// call. Each check logs one line, compared with AudioPlayableChecks.expected.
using System;
using TovanEngine;
using TovanEngine.Audio;
using TovanEngine.Playables;

public class AudioPlayableChecks : MonoBehaviour
{
    const string kGraphNeverCreated = "InvalidOperationException: This PlayableGraph is invalid. To create a valid PlayableGraph, please use the CreateGraph method.";
    const string kOutputNeverCreated = "InvalidOperationException: This PlayableOutput is invalid. To create a valid PlayableOutput, please use the PlayableGraph.CreateOutput method.";
    const string kPlayableNeverCreated = "ArgumentException: The playable passed as an argument is invalid. To create a valid playable, please use the appropriate Create method";
    const string kPlayableDeleted = "InvalidOperationException: The playable passed as an argument is invalid. It may have been deleted.";
    const string kOutputDeleted = "InvalidOperationException: This PlayableOutput is invalid. It may have been deleted.";

    static string Outcome(Action action)
    {
        try
        {
            action();
            return "no exception";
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

    static Action[] ClipCalls(AudioClipPlayable p, AudioClip clip)
    {
        return new Action[] {
            () => p.GetClip(), () => p.SetClip(clip), () => p.GetLooped(), () => p.SetLooped(true), () => p.IsPlaying(),
            () => p.GetStartDelay(), () => p.GetPauseDelay(), () => p.Seek(0, 1, 1),
        };
    }

    static Action[] MixerCalls(AudioMixerPlayable p)
    {
        return new Action[] { () => p.GetAutoNormalizeVolumes(), () => p.SetAutoNormalizeVolumes(true) };
    }

    static Action[] OutputCalls(AudioPlayableOutput o, AudioSource source)
    {
        return new Action[] { () => o.GetTarget(), () => o.SetTarget(source) };
    }

    AudioClip m_Clip;
    AudioSource m_Source;
    PlayableGraph m_Destroyed;
    AudioClipPlayable m_DestroyedClip;
    AudioMixerPlayable m_DestroyedMixer;
    AudioPlayableOutput m_DestroyedOutput;
    int m_Frame;

    static string Described(object value) { return value == null ? "null" : value.ToString(); }

    void ReadsAndWrites()
    {
        PlayableGraph graph = PlayableGraph.Create();
        graph.SetTimeUpdateMode(DirectorUpdateMode.Manual);
        AudioClipPlayable clip = AudioClipPlayable.Create(graph, m_Clip, true);
        Debug.Log("clip playable: clip is the clip " + (clip.GetClip() == m_Clip) + ", looped " + clip.GetLooped() + ", playing " + clip.IsPlaying() +
            ", duration " + clip.GetDuration());
        // Each row: what is changed, then what is read back.
        string[] rows = {
            Outcome(() => clip.SetLooped(false)) + " looped " + clip.GetLooped(),
            Outcome(() => clip.SetLooped(true)) + " looped " + clip.GetLooped(),
            Outcome(() => clip.SetClip(null)) + " clip null " + (clip.GetClip() == null),
            Outcome(() => clip.SetClip(m_Clip)) + " clip is the clip " + (clip.GetClip() == m_Clip),
            Outcome(() => clip.Seek(0.25, 0.5, 2)) + " start delay " + clip.GetStartDelay() + " pause delay " + clip.GetPauseDelay() + " time " + clip.GetTime(),
            Outcome(() => clip.Seek(0, 0)) + " start delay " + clip.GetStartDelay() + " pause delay " + clip.GetPauseDelay(),
        };
        for (int i = 0; i < rows.Length; ++i)
            Debug.Log("clip row " + i + ": " + rows[i]);

        AudioMixerPlayable mixer = AudioMixerPlayable.Create(graph, 2, true);
        Debug.Log("mixer playable: inputs " + mixer.GetInputCount() + ", auto-normalise " + mixer.GetAutoNormalizeVolumes());
        mixer.SetAutoNormalizeVolumes(false);
        Debug.Log("mixer auto-normalise after set false " + mixer.GetAutoNormalizeVolumes());
        Debug.Log("mixer with -1 inputs: " + Outcome(() => AudioMixerPlayable.Create(graph, -1)));
        // The cast alone is checked: its result is never used.
#pragma warning disable 219
        Debug.Log("clip playable as mixer: " + Outcome(() => { AudioClipPlayable wrong = (AudioClipPlayable)(Playable)mixer; }));
#pragma warning restore 219
        Debug.Log("mixer as clip playable: " + Outcome(() => { AudioMixerPlayable wrong = (AudioMixerPlayable)(Playable)clip; wrong.GetAutoNormalizeVolumes(); }));
        Debug.Log("clip input refused: connect " + graph.Connect(mixer, 0, clip, 0) + ", inputs " + clip.GetInputCount());

        AudioPlayableOutput output = AudioPlayableOutput.Create(graph, "Audio", m_Source);
        Debug.Log("output: target is the source " + (output.GetTarget() == m_Source) + ", type " + ((PlayableOutput)output).GetPlayableOutputType().Name +
            ", audio outputs " + graph.GetOutputCountByType<AudioPlayableOutput>());
        output.SetTarget(null);
        Debug.Log("output target after set null: " + Described(output.GetTarget()));
        output.SetTarget(m_Source);
        Debug.Log("output target after set again: is the source " + (output.GetTarget() == m_Source));
        ((PlayableOutput)output).SetSourcePlayable(mixer);
        Debug.Log("output source is the mixer " + (((PlayableOutput)output).GetSourcePlayable().GetHandle() == mixer.GetHandle()));
        graph.Destroy();
    }

    void InvalidHandles()
    {
        PlayableGraph none = new PlayableGraph();
        ExpectAll("default graph", kGraphNeverCreated, () => AudioClipPlayable.Create(none, m_Clip, false), () => AudioMixerPlayable.Create(none, 1),
            () => AudioPlayableOutput.Create(none, "A", m_Source));
        ExpectAll("default clip playable", kPlayableNeverCreated, ClipCalls(new AudioClipPlayable(), m_Clip));
        ExpectAll("default mixer playable", kPlayableNeverCreated, MixerCalls(new AudioMixerPlayable()));
        ExpectAll("default output", kOutputNeverCreated, OutputCalls(new AudioPlayableOutput(), m_Source));

        m_Destroyed = PlayableGraph.Create();
        m_DestroyedClip = AudioClipPlayable.Create(m_Destroyed, m_Clip, false);
        m_DestroyedMixer = AudioMixerPlayable.Create(m_Destroyed, 1);
        m_DestroyedOutput = AudioPlayableOutput.Create(m_Destroyed, "A", m_Source);
        m_Destroyed.Destroy();
    }

    void AfterDestroy()
    {
        ExpectAll("destroyed clip playable", kPlayableDeleted, ClipCalls(m_DestroyedClip, m_Clip));
        ExpectAll("destroyed mixer playable", kPlayableDeleted, MixerCalls(m_DestroyedMixer));
        ExpectAll("destroyed output", kOutputDeleted, OutputCalls(m_DestroyedOutput, m_Source));
    }

    void Start()
    {
        m_Source = gameObject.AddComponent<AudioSource>();
        m_Clip = AudioClip.Create("tone", 4800, 1, 48000, false);
        ReadsAndWrites();
        InvalidHandles();
    }

    void Update()
    {
        if (++m_Frame != 2)
            return;
        AfterDestroy();
        Debug.Log("AudioPlayableChecks done");
        Application.Quit();
    }
}
