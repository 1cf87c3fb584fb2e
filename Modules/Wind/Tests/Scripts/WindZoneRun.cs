// Wind zones from a game's own script in the running player: the zone's properties round-trip, a
// destroyed zone raises, and a particle system with external forces next to a directional zone
// gains velocity along the zone's forward axis at the pulse-scaled strength, and none once the
// zone is disabled. Each check logs one line, compared with WindZoneRun.expected.
using System;
using System.Globalization;
using TovanEngine;

public class WindZoneRun : MonoBehaviour
{
    WindZone zone;
    ParticleSystem system;
    ParticleSystem.Particle[] particles = new ParticleSystem.Particle[4];
    Vector3 velocityWhenDisabled;
    int frame;

    static string Text(float value)
    {
        return value.ToString("R", CultureInfo.InvariantCulture);
    }

    void Start()
    {
        zone = new GameObject("Wind").AddComponent<WindZone>();
        Debug.Log("a new zone: mode " + zone.mode + ", radius " + Text(zone.radius) + ", main " + Text(zone.windMain)
            + ", turbulence " + Text(zone.windTurbulence) + ", pulse " + Text(zone.windPulseMagnitude) + " at " + Text(zone.windPulseFrequency));
        zone.mode = WindZoneMode.Spherical;
        zone.radius = 7.5f;
        zone.windTurbulence = 0.25f;
        zone.windPulseMagnitude = 0.75f;
        zone.windPulseFrequency = 0.5f;
        Debug.Log("set and read back: mode " + zone.mode + ", radius " + Text(zone.radius) + ", turbulence " + Text(zone.windTurbulence)
            + ", pulse " + Text(zone.windPulseMagnitude) + " at " + Text(zone.windPulseFrequency));
        zone.radius = float.NaN;
        Debug.Log("a NaN radius is refused: radius " + Text(zone.radius));
        zone.mode = WindZoneMode.Directional;
        zone.windTurbulence = 1.0f;
        zone.windPulseMagnitude = 0.5f;
        zone.windPulseFrequency = 0.01f;
        zone.windMain = 1.0f;

        WindZone gone = new GameObject("Gone").AddComponent<WindZone>();
        DestroyImmediate(gone.gameObject);
        try
        {
            float r = gone.radius;
            Debug.Log("a destroyed zone answered " + Text(r));
        }
        catch (NullReferenceException)
        {
            Debug.Log("a destroyed zone raises NullReferenceException");
        }

        system = gameObject.AddComponent<ParticleSystem>();
        ParticleSystem.MainModule main = system.main;
        main.startSpeed = 0.0f;
        ParticleSystem.EmissionModule emission = system.emission;
        emission.enabled = false;
        ParticleSystem.ExternalForcesModule forces = system.externalForces;
        forces.enabled = true;
        system.Play();
        system.Emit(4);
    }

    void Update()
    {
        ++frame;
        if (frame == 30)
        {
            int count = system.GetParticles(particles);
            ParticleSystem.Particle p = particles[0];
            float age = p.startLifetime - p.remainingLifetime;
            // At wind time below a second the pulse (cos a + cos 0.375a + cos 0.05a) x 0.333 x 0.5 + 1
            // stays within 0.001 of 1.4995, so the speed gained is that times the particle's age.
            float rate = p.velocity.z / age;
            Debug.Log("with the zone on, " + count + " particles gain along its forward axis: sideways "
                + (Math.Abs(p.velocity.x) < 1e-6f && Math.Abs(p.velocity.y) < 1e-6f) + ", z per second of age near 1.4995 "
                + (age > 0.0f && Math.Abs(rate - 1.4995f) < 0.002f));
            zone.enabled = false;
            velocityWhenDisabled = p.velocity;
        }
        else if (frame == 60)
        {
            system.GetParticles(particles);
            Vector3 v = particles[0].velocity;
            Debug.Log("with the zone disabled they gain none: "
                + (v.x == velocityWhenDisabled.x && v.y == velocityWhenDisabled.y && v.z == velocityWhenDisabled.z));
            Application.Quit();
        }
    }
}
