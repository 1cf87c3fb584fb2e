// The particle module, renderer and query calls that raise or hand back engine objects, from a
// game's own script in the running player; each check logs one line, compared with
// ParticleModuleChecks.expected.
using System;
using System.Collections.Generic;
using System.Globalization;
using TovanEngine;

public class ParticleModuleChecks : MonoBehaviour
{
    static string Text(float value)
    {
        return value.ToString("R", CultureInfo.InvariantCulture);
    }

    static ParticleSystem NewSystem(string name)
    {
        return new GameObject(name).AddComponent<ParticleSystem>();
    }

    // Runs `call` and logs the exception it raises, or that it raised none.
    static void Raises(string what, Action call)
    {
        try
        {
            call();
            Debug.Log(what + " raised nothing");
        }
        catch (Exception e)
        {
            Debug.Log(what + " raised " + e.GetType().Name + " '" + e.Message + "'");
        }
    }

    void Start()
    {
        ParticleSystem system = gameObject.AddComponent<ParticleSystem>();
        CheckSubEmitters(system);
        CheckCustomData(system);
        CheckPlanes(system);
        CheckDestroyedOwner();
        CheckRenderer();
        CheckSprites(system);
        CheckTriggerQueries(system);
        CheckLightPrefab(system);
        Application.Quit();
    }

    static void CheckLightPrefab(ParticleSystem system)
    {
        ParticleSystem.LightsModule lights = system.lights;
        Light prefab = new GameObject("Lamp").AddComponent<Light>();
        lights.light = prefab;
        Debug.Log("the lights module's light reads back the Light set " + (lights.light == prefab));
        lights.light = null;
        Debug.Log("null clears it " + (lights.light == null));
    }

    static void CheckSubEmitters(ParticleSystem system)
    {
        ParticleSystem.SubEmittersModule sub = system.subEmitters;
        ParticleSystem gone = NewSystem("Gone");
        sub.AddSubEmitter(gone, ParticleSystemSubEmitterType.Birth, 0);
        DestroyNow(gone.gameObject);
        Debug.Log("a list of one destroyed system counts " + sub.subEmittersCount);
        Raises("GetSubEmitterType(0) on it", () => sub.GetSubEmitterType(0));
        ParticleSystem a = NewSystem("A"), b = NewSystem("B");
        sub.AddSubEmitter(a, ParticleSystemSubEmitterType.Birth, 0);
        Debug.Log("adding to it counts " + sub.subEmittersCount + ", entry 0 is A " + (sub.GetSubEmitterSystem(0) == a));
        sub.AddSubEmitter(b, ParticleSystemSubEmitterType.Birth, 0);
        Debug.Log("GetBirth(1) of two births is B " + (sub.GetBirth(1) == b));
        sub.SetSubEmitterType(0, (int)ParticleSystemSubEmitterType.Death);
        Debug.Log("GetBirth(0) of a death is null " + (sub.GetBirth(0) == null));
        Raises("AddSubEmitter(null)", () => sub.AddSubEmitter(null, ParticleSystemSubEmitterType.Birth, 0));
        Raises("GetSubEmitterSystem(2) of two", () => sub.GetSubEmitterSystem(2));
    }

    static void CheckCustomData(ParticleSystem system)
    {
        ParticleSystem.CustomDataModule data = system.customData;
        data.SetMode(0, 1);
        Raises("SetMode(2, 2)", () => data.SetMode(2, 2));
        Debug.Log("stream 0 keeps mode " + data.GetMode(0));
        Raises("GetVector(0, 4)", () => data.GetVector(0, 4));
        data.SetVector(0, 3, new ParticleSystem.MinMaxCurve(2.5f));
        Debug.Log("component 3 reads " + Text(data.GetVector(0, 3).constant));
    }

    static void CheckPlanes(ParticleSystem system)
    {
        ParticleSystem.CollisionModule collision = system.collision;
        Transform plane = new GameObject("Plane").transform;
        collision.SetPlane(7, plane);
        Debug.Log("SetPlane(7) fills slot 5 " + (collision.GetPlane(5) == plane) + ", slot 0 empty " + (collision.GetPlane(-1) == null));
        collision.SetPlane(-4, plane);
        DestroyNow(plane.gameObject);
        Debug.Log("a destroyed plane reads null " + (collision.GetPlane(0) == null) + "; planes " + collision.maxPlaneCount
            + ", without an owner " + new ParticleSystem.CollisionModule().maxPlaneCount);
    }

    static void CheckDestroyedOwner()
    {
        ParticleSystem doomed = NewSystem("Doomed");
        ParticleSystem.NoiseModule noise = doomed.noise;
        ParticleSystem.CollisionModule collision = doomed.collision;
        ParticleSystem.ColorBySpeedModule colorBySpeed = doomed.colorBySpeed;
        DestroyNow(doomed.gameObject);
        Debug.Log("a destroyed system's noise reads enabled " + noise.enabled + ", range " + Text(colorBySpeed.range.x) + " " + Text(colorBySpeed.range.y));
        Raises("its strengthX", () => { ParticleSystem.MinMaxCurve c = noise.strengthX; });
        Raises("its GetPlane(0)", () => collision.GetPlane(0));
        Raises("its colour by speed", () => { ParticleSystem.MinMaxGradient g = colorBySpeed.color; });
    }

    static void CheckRenderer()
    {
        // A particle system brings its renderer.
        ParticleSystemRenderer renderer = NewSystem("Drawn").GetComponent<ParticleSystemRenderer>();
        Mesh[] meshes = new Mesh[6];
        for (int i = 0; i < meshes.Length; ++i)
            meshes[i] = new Mesh();
        renderer.SetMeshes(meshes, -1);
        int all = renderer.meshCount;
        renderer.SetMeshes(meshes, 2);
        Debug.Log("six meshes store " + all + ", two of them " + renderer.meshCount);
        renderer.SetMeshes(new Mesh[] { meshes[0], null, meshes[1], null }, 4);
        Mesh[] back = new Mesh[4];
        int n = renderer.GetMeshes(back);
        Debug.Log("slots A, empty, B, empty count " + renderer.meshCount + " and give " + n + ": A " + (back[0] == meshes[0]) + ", then null " + (back[1] == null));
        renderer.renderMode = 65537;
        Debug.Log("render mode 65537 reads " + renderer.renderMode);

        List<ParticleSystemVertexStream> streams = new List<ParticleSystemVertexStream>();
        renderer.SetActiveVertexStreams(streams);
        Debug.Log("no streams count " + renderer.activeVertexStreamsCount);
        for (int i = 0; i < 50; ++i)
            streams.Add(ParticleSystemVertexStream.Color);
        renderer.SetActiveVertexStreams(streams);
        Debug.Log("fifty streams count " + renderer.activeVertexStreamsCount);
        renderer.SetActiveVertexStreams(new List<ParticleSystemVertexStream> { ParticleSystemVertexStream.Color });
        List<ParticleSystemVertexStream> active = new List<ParticleSystemVertexStream>();
        renderer.GetActiveVertexStreams(active);
        Debug.Log("a list without the position reads " + string.Join(",", active.ConvertAll(s => s.ToString()).ToArray()));
    }

    static void CheckSprites(ParticleSystem system)
    {
        ParticleSystem.TextureSheetAnimationModule sheet = system.textureSheetAnimation;
        Debug.Log("a new sheet holds " + sheet.spriteCount + " sprite entry, null " + (sheet.GetSprite(0) == null));
        sheet.RemoveSprite(0);
        Raises("GetSprite(0) of none", () => sheet.GetSprite(0));
        Raises("AddSprite(null)", () => sheet.AddSprite(null));
        Texture2D texture = new Texture2D(4, 4);
        Vector2 centre;
        centre.x = 0.5f;
        centre.y = 0.5f;
        Sprite s = Sprite.Create(texture, new Rect(0, 0, 4, 4), centre), t = Sprite.Create(texture, new Rect(0, 0, 4, 4), centre),
               u = Sprite.Create(texture, new Rect(0, 0, 4, 4), centre);
        sheet.AddSprite(s);
        sheet.SetSprite(0, null);
        sheet.AddSprite(t);
        Debug.Log("adding to one empty entry counts " + sheet.spriteCount + ", entry 0 is the new one " + (sheet.GetSprite(0) == t));
        sheet.AddSprite(u);
        sheet.RemoveSprite(0);
        Debug.Log("adding and removing the first leaves " + sheet.spriteCount + ": " + (sheet.GetSprite(0) == u));
        Raises("GetSprite(-1) of one", () => sheet.GetSprite(-1));
    }

    static void CheckTriggerQueries(ParticleSystem system)
    {
        Debug.Log("trigger particles of type 7: " + ParticlePhysicsExtensions.GetSafeTriggerParticlesSize(system, (ParticleSystemTriggerEventType)7));
        List<ParticleSystem.Particle> particles = new List<ParticleSystem.Particle>();
        Raises("SetTriggerParticles at offset -1", () => system.SetTriggerParticles(ParticleSystemTriggerEventType.Enter, particles, -1, 1));
        Debug.Log("collision events of a system that hit nothing: " + system.GetSafeCollisionEventSize()
            + ", for its own game object " + system.GetCollisionEvents(system.gameObject, new List<ParticleCollisionEvent>()));
        Raises("GetCollisionEvents for no game object", () => system.GetCollisionEvents(null, new List<ParticleCollisionEvent>()));
        Debug.Log("trigger colliders " + system.trigger.maxColliderCount);
    }

    static void DestroyNow(TovanEngine.Object o)
    {
        TovanEngine.Object.DestroyImmediate(o);
    }
}
