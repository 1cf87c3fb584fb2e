// Playable graphs made by a script play through the output, one after another on the DSP clock:
// a 440 Hz clip through an output into the scene's source (volume 0.5), started half a second
// after the script asks; a mixer of a 440 Hz and a 660 Hz clip at weights 0.25 and 0.75, then
// with the 660 Hz weight at 0; a clip through an output without a target, then its graph
// stopped; a clip into a second source that is destroyed while it plays; and, as the reference,
// the source playing the clip itself. Each step logs the DSP
// frame it began at, for the test that reads the recorded output.
using System;
using TovanEngine;
using TovanEngine.Audio;
using TovanEngine.Playables;

public class AudioPlayableRun : MonoBehaviour
{
    const int kRate = 48000;
    AudioSource m_Source;
    // One clip per step, all made before the first frame.
    AudioClip m_Tone, m_Low, m_High, m_Untargeted, m_Doomed440, m_Reference;
    PlayableGraph m_Graph;
    AudioMixerPlayable m_Mixer;
    GameObject m_Doomed;
    int m_Step;
    double m_Next;

    static AudioClip Tone(string name, double hz)
    {
        float[] samples = new float[kRate];
        for (int i = 0; i < samples.Length; ++i)
            samples[i] = 0.5f * (float)Math.Sin(2.0 * Math.PI * hz * i / kRate);
        AudioClip clip = AudioClip.Create(name, kRate, 1, kRate, false);
        clip.SetData(samples, 0);
        return clip;
    }

    static long Frame(double dspTime) { return (long)(dspTime * kRate); }

    PlayableGraph ClipGraph(AudioClip clip, AudioSource target)
    {
        PlayableGraph graph = PlayableGraph.Create();
        AudioPlayableOutput output = AudioPlayableOutput.Create(graph, "Audio", target);
        AudioClipPlayable playable = AudioClipPlayable.Create(graph, clip, false);
        ((PlayableOutput)output).SetSourcePlayable(playable);
        return graph;
    }

    void Start()
    {
        m_Source = GetComponent<AudioSource>();
        m_Source.volume = 0.5f;
        m_Tone = Tone("tone", 440.0);
        m_Low = Tone("low", 440.0);
        m_High = Tone("high", 660.0);
        m_Untargeted = Tone("untargeted", 440.0);
        m_Doomed440 = Tone("doomed", 440.0);
        m_Reference = Tone("reference", 440.0);

        m_Graph = PlayableGraph.Create();
        // On the DSP clock the graph's evaluations carry the director's smoothed copy of the
        // clock scripts read, and its first step after the play is 0.
        m_Graph.SetTimeUpdateMode(DirectorUpdateMode.DSPClock);
        AudioPlayableOutput output = AudioPlayableOutput.Create(m_Graph, "Tone", m_Source);
        AudioClipPlayable clip = AudioClipPlayable.Create(m_Graph, m_Tone, false);
        clip.Seek(0, 0.5);
        ((PlayableOutput)output).SetSourcePlayable(clip);
        m_Graph.Play();
        double now = AudioSettings.dspTime;
        Debug.Log("playable run: tone scheduled at frame " + Frame(now + 0.5));
        m_Next = now + 2.0;
    }

    void Update()
    {
        double now = AudioSettings.dspTime;
        if (now < m_Next)
            return;
        switch (m_Step++)
        {
            case 0:
                m_Graph.Destroy();
                m_Graph = PlayableGraph.Create();
                m_Mixer = AudioMixerPlayable.Create(m_Graph, 2);
                m_Graph.Connect(AudioClipPlayable.Create(m_Graph, m_Low, true), 0, m_Mixer, 0);
                m_Graph.Connect(AudioClipPlayable.Create(m_Graph, m_High, true), 0, m_Mixer, 1);
                m_Mixer.SetInputWeight(0, 0.25f);
                m_Mixer.SetInputWeight(1, 0.75f);
                ((PlayableOutput)AudioPlayableOutput.Create(m_Graph, "Mix", m_Source)).SetSourcePlayable(m_Mixer);
                m_Graph.Play();
                Debug.Log("playable run: mixer from frame " + Frame(now));
                m_Next = now + 0.6;
                break;
            case 1:
                m_Mixer.SetInputWeight(1, 0.0f);
                Debug.Log("playable run: high weight 0 from frame " + Frame(now));
                m_Next = now + 0.6;
                break;
            case 2:
                m_Graph.Destroy();
                m_Graph = ClipGraph(m_Untargeted, null);
                m_Graph.Play();
                Debug.Log("playable run: untargeted from frame " + Frame(now));
                m_Next = now + 0.4;
                break;
            case 3:
                m_Graph.Stop();
                Debug.Log("playable run: stopped at frame " + Frame(now));
                m_Next = now + 0.3;
                break;
            case 4:
                m_Graph.Destroy();
                m_Doomed = new GameObject("doomed");
                AudioSource target = m_Doomed.AddComponent<AudioSource>();
                m_Graph = ClipGraph(m_Doomed440, target);
                m_Graph.Play();
                m_Next = now + 0.2;
                break;
            case 5:
                Destroy(m_Doomed);
                Debug.Log("playable run: target destroyed at frame " + Frame(now));
                m_Next = now + 0.3;
                break;
            case 6:
                // The reference: the source playing the same clip itself.
                m_Graph.Destroy();
                m_Source.clip = m_Reference;
                m_Source.Play();
                Debug.Log("playable run: source plays the clip from frame " + Frame(now));
                m_Next = now + 0.6;
                break;
            default:
                Debug.Log("playable run: done");
                Application.Quit();
                break;
        }
    }
}
