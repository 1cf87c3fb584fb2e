// A game whose level holds a camera: the script adds an ellipsoid emitter, an animator and a
// renderer drawing with the game's packed particle material to a game object five units in
// front of it, emits ten particles and logs their count and whether each lies inside the
// emitter's unit ellipsoid. After the frame it reads the screen
// back: every particle's projected centre is lit and the corners keep the clear colour. Then it
// drives the script calls' checks and conversions on a second emitter, and draws one white
// particle of size 1 at the screen's centre before it quits.
using System;
using System.Collections;
using TovanEngine;

public class LegacyParticlesRun : MonoBehaviour
{
    static float Square(float value) { return value * value; }

    static int Byte(float value) { return (int)Math.Round(value * 255.0f); }

    static string Pixel(Texture2D image, int x, int y)
    {
        Color c = image.GetPixel(x, y);
        return Byte(c.r) + " " + Byte(c.g) + " " + Byte(c.b);
    }

    static void Expect(string what, Action action)
    {
        try
        {
            action();
            Debug.Log(what + " succeeded");
        }
        catch (Exception e)
        {
            Debug.Log(what + " raised " + e.GetType().Name + ": '" + e.Message + "'");
        }
    }

    // The game's packed additive particle material: the vertex colour times the texture, added
    // to the frame.
    static Material ParticleMaterial()
    {
        Material material = Resources.Load<Material>("materials/particles-additive");
        Debug.Log("particle material '" + material.name + "' draws with '" + material.shader.name + "'");
        return material;
    }

    IEnumerator Start()
    {
        Camera camera = GetComponent<Camera>();
        GameObject go = new GameObject("Legacy particles");
        // The camera looks along +z.
        Vector3 eye = camera.transform.position;
        Vector3 centre = new Vector3(eye.x, eye.y, eye.z + 5.0f);
        go.transform.position = centre;
        EllipsoidParticleEmitter emitter = go.AddComponent<EllipsoidParticleEmitter>();
        ParticleAnimator animator = go.AddComponent<ParticleAnimator>();
        ParticleRenderer renderer = go.AddComponent<ParticleRenderer>();
        emitter.emit = false;
        emitter.minSize = 0.3f;
        emitter.maxSize = 0.3f;
        emitter.minEnergy = 100.0f;
        emitter.maxEnergy = 100.0f;
        animator.doesAnimateColor = false;
        renderer.material = ParticleMaterial();
        emitter.Emit(10);
        Debug.Log("particleCount " + emitter.particleCount);
        int inside = 0;
        foreach (Particle p in emitter.particles)
            if (Square(p.position.x - centre.x) + Square(p.position.y - centre.y) + Square(p.position.z - centre.z) <= 1.0002f)
                ++inside;
        Debug.Log("inside the ellipsoid: " + inside);

        yield return new WaitForEndOfFrame();
        Texture2D image = new Texture2D(Screen.width, Screen.height, TextureFormat.RGBA32, false);
        RenderTexture.active = null;
        image.ReadPixels(new Rect(0, 0, Screen.width, Screen.height), 0, 0, false);
        image.Apply();
        int lit = 0;
        Particle[] particles = emitter.particles;
        foreach (Particle p in particles)
        {
            Vector3 screen = camera.WorldToScreenPoint(p.position);
            if (Pixel(image, (int)screen.x, (int)screen.y) == "255 255 255")
                ++lit;
            else
                Debug.Log("unlit particle centre at " + (int)screen.x + ", " + (int)screen.y + ": " + Pixel(image, (int)screen.x, (int)screen.y));
        }
        Debug.Log("lit particle centres: " + lit + " of " + particles.Length);
        Color clear = camera.backgroundColor;
        string clearBytes = Byte(clear.r) + " " + Byte(clear.g) + " " + Byte(clear.b);
        int w = Screen.width - 1, h = Screen.height - 1;
        bool corners = Pixel(image, 0, 0) == clearBytes && Pixel(image, w, 0) == clearBytes && Pixel(image, 0, h) == clearBytes && Pixel(image, w, h) == clearBytes;
        Debug.Log("corners keep the clear colour: " + corners);
        Debug.Log("clear colour is not white: " + (clearBytes != "255 255 255"));

        GameObject second = new GameObject("Script checks");
        EllipsoidParticleEmitter checks = second.AddComponent<EllipsoidParticleEmitter>();
        ParticleAnimator checkAnimator = second.AddComponent<ParticleAnimator>();
        checks.emit = false;
        checks.minEmission = -5.0f;
        checks.angularVelocity = -5.0f;
        Debug.Log("minEmission " + checks.minEmission + ", angularVelocity " + checks.angularVelocity);
        checks.Emit(Vector3.zero, Vector3.zero, 1.0f, 5.0f, new Color(2.0f, 0.5f, -1.0f, 1.0f));
        Color stored = checks.particles[0].color;
        Debug.Log("emitted colour bytes " + Byte(stored.r) + " " + Byte(stored.g) + " " + Byte(stored.b) + " " + Byte(stored.a));
        Color before = checkAnimator.colorAnimation[0];
        Expect("four animation colours", () => checkAnimator.colorAnimation = new Color[4]);
        Color after = checkAnimator.colorAnimation[0];
        Debug.Log("first animation colour kept: " + (after.r == before.r && after.g == before.g && after.b == before.b && after.a == before.a));
        checks.Emit(16244);
        Debug.Log("filled to " + checks.particleCount);
        checks.Emit(10);
        Debug.Log("after ten more " + checks.particleCount);
        checks.Emit(-5);
        Debug.Log("after minus five " + checks.particleCount);
        checks.particles = null;
        Debug.Log("after null particles " + checks.particleCount);
        DestroyImmediate(checks);
        Expect("a destroyed emitter's size", () => { float unused = checks.minSize; });

        // One white particle of size 1 five units before the camera.
        emitter.ClearParticles();
        emitter.Emit(centre, new Vector3(0.0f, 0.0f, 0.0f), 1.0f, 100.0f, new Color(1.0f, 1.0f, 1.0f, 1.0f));
        yield return new WaitForEndOfFrame();
        image.ReadPixels(new Rect(0, 0, Screen.width, Screen.height), 0, 0, false);
        image.Apply();
        Debug.Log("one particle: centre " + Pixel(image, Screen.width / 2, Screen.height / 2) + ", corners keep the clear colour: " +
                  (Pixel(image, 0, 0) == clearBytes && Pixel(image, w, h) == clearBytes));
        Debug.Log("quitting");
        Application.Quit();
    }
}
