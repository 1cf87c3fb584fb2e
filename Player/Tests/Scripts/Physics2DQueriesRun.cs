// Particles fall from y = 3 onto the static 2D ground of the builder's 2D particle run and collide
// with it through the 2D world: the ground's script logs the first "OnParticleCollision" it gets,
// and the particle system's script watches every particle's height for 100 frames, then logs
// whether any fell below the ground's top (y = 0.5) by more than its radius (0.1) and ends the
// run. Physics2DQueriesRun.expected holds the lines.
using System;
using TovanEngine;

public class Physics2DQueriesRun : MonoBehaviour
{
    bool m_Logged;

    void OnParticleCollision(GameObject other)
    {
        if (m_Logged)
            return;
        m_Logged = true;
        Debug.Log("OnParticleCollision");
    }
}

public class Physics2DQueriesParticles : MonoBehaviour
{
    // 2 seconds of game time at a fixed frame time of 0.02, whatever the machine's speed.
    const int kFrames = 100;
    const float kGroundTop = 0.5f;
    const float kRadius = 0.1f;
    int m_Frames;
    int m_Seen;
    float m_Lowest = float.MaxValue;
    ParticleSystem.Particle[] m_Particles = new ParticleSystem.Particle[64];

    void Awake()
    {
        Time.captureFramerate = 50;
    }

    void Update()
    {
        ParticleSystem system = GetComponent<ParticleSystem>();
        int count = system.GetParticles(m_Particles);
        for (int i = 0; i < count; ++i)
            m_Lowest = Math.Min(m_Lowest, m_Particles[i].position.y);
        m_Seen = Math.Max(m_Seen, count);
        if (++m_Frames < kFrames)
            return;
        Debug.Log("particles seen: " + (m_Seen > 0));
        Debug.Log("no particle fell below the ground's top by more than its radius: " + (m_Lowest >= kGroundTop - kRadius));
        Application.Quit();
    }
}
