// The level's only particle system, as the engine makes it (playing on awake, 10 particles a
// second), stepped by a capture frame rate of 50: its first simulation step is that of the first
// frame, none comes before. After the 50 steps of frame 50 the emission rule (a single-precision
// accumulator over the 0.02 s steps) gives 9 particles, the oldest 0.90 s old, the first one
// emitted in frame 6. Lines compared with ParticleFirstFrameRun.expected.
using System.Globalization;
using TovanEngine;

public class ParticleFirstFrameRun : MonoBehaviour
{
    const int ListFrame = 50;
    ParticleSystem m_System;
    ParticleSystem.Particle[] m_Particles = new ParticleSystem.Particle[100];
    int m_FirstParticleFrame = -1;

    void Awake()
    {
        Time.captureFramerate = 50;
        m_System = GetComponent<ParticleSystem>();
        Debug.Log("the system emits " + m_System.emission.rateOverTime.constant.ToString(CultureInfo.InvariantCulture)
            + " per second, playing on awake " + m_System.main.playOnAwake);
    }

    void LateUpdate()
    {
        int count = m_System.GetParticles(m_Particles);
        if (count > 0 && m_FirstParticleFrame < 0)
            m_FirstParticleFrame = Time.frameCount;
        if (Time.frameCount != ListFrame)
            return;
        float oldest = 0.0f;
        for (int i = 0; i < count; i++)
            oldest = System.Math.Max(oldest, m_Particles[i].startLifetime - m_Particles[i].remainingLifetime);
        Debug.Log("frame " + ListFrame + ": " + count + " particles, the oldest " + oldest.ToString("F2", CultureInfo.InvariantCulture) + " s old");
        Debug.Log("the first particle appeared in frame " + m_FirstParticleFrame);
        Application.Quit();
    }
}
