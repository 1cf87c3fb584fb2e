// The particle system's script calls, from a game's own script in the running player: the scene's
// root adds a particle system; each check logs one line, compared with
// ParticleSystemChecks.expected.
using System;
using System.Collections.Generic;
using System.Globalization;
using TovanEngine;

public class ParticleSystemChecks : MonoBehaviour
{
    static string Text(float value)
    {
        return value.ToString("R", CultureInfo.InvariantCulture);
    }

    void Start()
    {
        ParticleSystem system = gameObject.AddComponent<ParticleSystem>();
        Debug.Log("the root has a particle system: " + (system != null));
        CheckOwnModules();
        CheckMainSettings(system);
        CheckCurves(system);
        CheckBursts(system);
        CheckParticles(system);
        Application.Quit();
    }

    static void CheckOwnModules()
    {
        ParticleSystem.MainModule own = new ParticleSystem.MainModule();
        Debug.Log("a module made by a script reads enabled " + own.enabled);
        try
        {
            own.enabled = true;
        }
        catch (NullReferenceException e)
        {
            Debug.Log("setting it raised NullReferenceException with message '" + e.Message + "'");
        }
        // Curve and colour getters convert the system's setting, so they refuse a module without a
        // system where the scalar getters answer zero.
        ParticleSystem.EmissionModule ownEmission = new ParticleSystem.EmissionModule();
        ParticleSystem.SizeOverLifetimeModule ownSize = new ParticleSystem.SizeOverLifetimeModule();
        var reads = new KeyValuePair<string, Func<object>>[] {
            new KeyValuePair<string, Func<object>>("its startSize", () => own.startSize),
            new KeyValuePair<string, Func<object>>("its startSpeed", () => own.startSpeed),
            new KeyValuePair<string, Func<object>>("its startColor", () => own.startColor),
            new KeyValuePair<string, Func<object>>("its startSizeMultiplier", () => own.startSizeMultiplier),
            new KeyValuePair<string, Func<object>>("a script-made emission module's rateOverTime", () => ownEmission.rateOverTime),
            new KeyValuePair<string, Func<object>>("a script-made size module's x", () => ownSize.x),
        };
        foreach (var read in reads)
        {
            try
            {
                Debug.Log(read.Key + " reads " + read.Value());
            }
            catch (NullReferenceException e)
            {
                Debug.Log(read.Key + " raised NullReferenceException with message '" + e.Message + "'");
            }
        }
    }

    static void CheckMainSettings(ParticleSystem system)
    {
        ParticleSystem.MainModule main = system.main;
        main.duration = 0;
        Debug.Log("duration 0 reads " + Text(main.duration));
        system.playbackSpeed = -1;
        Debug.Log("playback speed -1 reads " + Text(system.playbackSpeed));
        system.useAutoRandomSeed = true;
        system.randomSeed = 5;
        Debug.Log("a seed set turns the automatic seed " + (system.useAutoRandomSeed ? "on" : "off"));
        system.playbackSpeed = 1;
    }

    static void CheckCurves(ParticleSystem system)
    {
        ParticleSystem.MainModule main = system.main;
        main.startSize = new ParticleSystem.MinMaxCurve(3, null);
        ParticleSystem.MinMaxCurve a = main.startSize;
        ParticleSystem.MinMaxCurve b = main.startSize;
        Debug.Log("a curve set without its curve reads mode " + a.mode + ", multiplier " + Text(a.curveMultiplier)
            + ", a curve " + (a.curveMax != null) + ", two reads share it " + ReferenceEquals(a.curveMax, b.curveMax));
        ParticleSystem.MinMaxCurve bad = new ParticleSystem.MinMaxCurve(2);
        bad.mode = (ParticleSystemCurveMode)5;
        try
        {
            main.startSize = bad;
        }
        catch (ArgumentException)
        {
            Debug.Log("curve mode 5 raised ArgumentException; the curve still reads mode " + main.startSize.mode);
        }
        main.startColor = new ParticleSystem.MinMaxGradient((Gradient)null);
        Debug.Log("a gradient set without its gradient reads mode " + main.startColor.mode);
    }

    static void CheckBursts(ParticleSystem system)
    {
        ParticleSystem.EmissionModule emission = system.emission;
        emission.burstCount = 0;
        ParticleSystem.Burst none = emission.GetBurst(0);
        Debug.Log("no bursts: burst 0 reads time " + Text(none.time) + ", count " + Text(none.count.constant) + ", cycles " + none.cycleCount);
        emission.burstCount = 12;
        Debug.Log("burst count 12 reads " + emission.burstCount);
        try
        {
            emission.SetBurst(9, new ParticleSystem.Burst(1, 5));
        }
        catch (IndexOutOfRangeException e)
        {
            Debug.Log("SetBurst(9) raised IndexOutOfRangeException with message '" + e.Message + "'");
        }
        emission.burstCount = 3;
        emission.SetBurst(2, new ParticleSystem.Burst(0.5f, 7));
        ParticleSystem.Burst last = emission.GetBurst(5);
        Debug.Log("GetBurst(5) of 3 reads time " + Text(last.time) + ", count " + Text(last.count.constant) + ", cycles " + last.cycleCount);
        emission.burstCount = 0;
    }

    static void CheckParticles(ParticleSystem system)
    {
        system.Emit(3);
        List<Vector4> data = new List<Vector4>(10);
        for (int i = 0; i < 10; ++i)
            data.Add(new Vector4 { x = i, y = i, z = i, w = i });
        int got = system.GetCustomParticleData(data, 0);
        int sum = 0;
        foreach (Vector4 v in data)
            sum += (int)v.x + 1;
        Debug.Log("custom data of 3 particles into room for 10: " + got + ", Count " + data.Count + ", Capacity " + data.Capacity + ", enumerated " + sum);
        system.Emit(9);
        got = system.GetCustomParticleData(data, 0);
        Debug.Log("custom data of 12 particles: " + got + ", Count " + data.Count + ", Capacity " + data.Capacity);
        try
        {
            system.GetCustomParticleData(data, 2);
        }
        catch (IndexOutOfRangeException e)
        {
            Debug.Log("stream 2 raised IndexOutOfRangeException with message '" + e.Message + "'");
        }
        ParticleSystem.Particle[] ten = new ParticleSystem.Particle[10];
        Debug.Log("GetParticles into 10 of " + system.particleCount + ": " + system.GetParticles(ten));
        system.SetParticles(ten, 0);
        Debug.Log("SetParticles with size 0 leaves " + system.particleCount);
    }
}
