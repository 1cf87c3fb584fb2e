// A clip made by the script and filled by its own reader with a 1 kHz sine, scheduled half a second
// of DSP time after the script starts. Once it has played for half a second the whole mix's
// spectrum is read, its peak bin logged, and the run ends.
using System;
using TovanEngine;

public class AudioScriptRun : MonoBehaviour
{
    const int kRate = 48000;
    int m_Position;
    double m_Start;
    bool m_Done;

    void Start()
    {
        AudioSource source = GetComponent<AudioSource>();
        source.clip = AudioClip.Create("sine", 4 * kRate, 1, kRate, true, Read, Seek);
        m_Start = AudioSettings.dspTime + 0.5;
        source.PlayScheduled(m_Start);
        Debug.Log("audio run: scheduled at frame " + (long)(m_Start * kRate));
    }

    // Called on the sound library's stream thread.
    void Read(float[] data)
    {
        for (int i = 0; i < data.Length; ++i, ++m_Position)
            data[i] = 0.5f * (float)Math.Sin(2.0 * Math.PI * 1000.0 * m_Position / kRate);
    }

    void Seek(int position)
    {
        m_Position = position;
    }

    void Update()
    {
        if (m_Done || AudioSettings.dspTime < m_Start + 0.5)
            return;
        m_Done = true;
        float[] spectrum = new float[1024];
        AudioListener.GetSpectrumData(spectrum, 0, FFTWindow.BlackmanHarris);
        int peak = 0;
        for (int k = 1; k < spectrum.Length; ++k)
            if (spectrum[k] > spectrum[peak])
                peak = k;
        Debug.Log("audio run: peak bin " + peak);
        Application.Quit();
    }
}
