using System;
using System.Runtime.CompilerServices;
using TovanEngine;
using TovanEngine.Rendering;

// The test player's count of light-probes-changed notifications so far: the notification itself,
// which no script call reports.
public static class LightProbesProbe
{
    [MethodImpl(MethodImplOptions.InternalCall)]
    public static extern int Changes();
}

// A camera's frame, rendered into its target and read back in the given format.
public static class CameraReadBack
{
    public static Color[] Render(Camera camera, RenderTexture target, TextureFormat format)
    {
        camera.Render();
        RenderTexture previous = RenderTexture.active;
        RenderTexture.active = target;
        Texture2D readBack = new Texture2D(target.width, target.height, format, false);
        readBack.ReadPixels(new Rect(0, 0, target.width, target.height), 0, 0, false);
        RenderTexture.active = previous;
        Color[] pixels = readBack.GetPixels(0, 0, target.width, target.height);
        TovanEngine.Object.Destroy(readBack);
        return pixels;
    }
}

// Two quads far beside the box, each lit from its own proxy volume whose single probe sits at the
// box's centre: one volume in automatic refresh, which the light-probes-changed notification
// dirties, and one refreshed by script only. Their shader shows the volume's red coefficients
// texel (sh3, sh1, sh2). Each frame, before the box's own work, a camera looking at the quads
// renders them (which runs the volumes' frame step) and its float target is read back. Nothing
// moves the volumes or changes their settings after the start, so the automatic quad must take
// the probes as they are in each frame the notification came, and change in no other.
public class ProxyVolumeRefreshWatch
{
    const int kSize = 32;
    // The quads' centres on the camera's target: 0.6 left and right of its axis, 2 in front.
    const int kAutomaticPixel = (kSize / 2) * kSize + 8, kScriptedPixel = (kSize / 2) * kSize + 24;
    static readonly Vector3 kBoxCentre = new Vector3(2, 2, 2);
    static readonly Vector3 kCameraPosition = new Vector3(50, 2, -2);

    Camera m_Camera;
    RenderTexture m_Target;
    LightProbeProxyVolume m_Scripted;
    bool m_Reported;
    int m_LastChanges;
    bool m_Seen;
    Color m_LastAutomatic, m_FirstScripted;
    Vector3 m_LastProbe;
    int m_FiredFrames, m_QuietFrames, m_StaleOnFire, m_ChangedOnFire, m_ChangedWhenQuiet, m_QuietProbeChanges, m_ScriptedChanges;

    public ProxyVolumeRefreshWatch()
    {
        Debug.Log("proxy volumes are supported here: " + LightProbeProxyVolume.isFeatureSupported);
        Material material = new Material(Shader.Find("Test/ProxyVolumeProbe"));
        AddLitQuad("GIBoxAutomaticVolume", -0.6f, material).refreshMode = LightProbeProxyVolume.RefreshMode.Automatic;
        m_Scripted = AddLitQuad("GIBoxScriptedVolume", 0.6f, material);
        m_Scripted.refreshMode = LightProbeProxyVolume.RefreshMode.ViaScripting;
        GameObject holder = new GameObject("GIBoxVolumeCamera");
        holder.transform.position = kCameraPosition;
        m_Camera = (Camera)holder.AddComponent(typeof(Camera));
        m_Camera.clearFlags = CameraClearFlags.SolidColor;
        m_Camera.backgroundColor = new Color(0, 0, 0, 0);
        m_Target = new RenderTexture(kSize, kSize, 24, RenderTextureFormat.ARGBFloat);
        m_Camera.targetTexture = m_Target;
    }

    // A unit quad facing the camera, its volume's custom box (2 units, one probe at the cell's
    // centre) carried from the quad to the box's centre.
    static LightProbeProxyVolume AddLitQuad(string name, float offset, Material material)
    {
        GameObject quad = new GameObject(name);
        Vector3 position = new Vector3(kCameraPosition.x + offset, kCameraPosition.y, 0);
        quad.transform.position = position;
        Mesh mesh = new Mesh();
        mesh.vertices = new Vector3[] {new Vector3(-0.5f, -0.5f, 0), new Vector3(0.5f, -0.5f, 0), new Vector3(0.5f, 0.5f, 0), new Vector3(-0.5f, 0.5f, 0)};
        mesh.triangles = new int[] {0, 2, 1, 0, 3, 2};
        ((MeshFilter)quad.AddComponent(typeof(MeshFilter))).sharedMesh = mesh;
        Renderer renderer = (Renderer)quad.AddComponent(typeof(MeshRenderer));
        renderer.sharedMaterial = material;
        renderer.lightProbeUsage = LightProbeUsage.UseProxyVolume;
        LightProbeProxyVolume volume = (LightProbeProxyVolume)quad.AddComponent(typeof(LightProbeProxyVolume));
        volume.boundingBoxMode = LightProbeProxyVolume.BoundingBoxMode.Custom;
        volume.sizeCustom = new Vector3(2, 2, 2);
        volume.originCustom = new Vector3(kBoxCentre.x - position.x, kBoxCentre.y - position.y, kBoxCentre.z - position.z);
        volume.probePositionMode = LightProbeProxyVolume.ProbePositionMode.CellCenter;
        volume.resolutionMode = LightProbeProxyVolume.ResolutionMode.Custom;
        volume.gridResolutionX = 1;
        volume.gridResolutionY = 1;
        volume.gridResolutionZ = 1;
        return volume;
    }

    Color[] Frame() { return CameraReadBack.Render(m_Camera, m_Target, TextureFormat.RGBAFloat); }

    // The red coefficients' texel of the probe at the box's centre: (sh3, sh1, sh2).
    static Vector3 RedTexel()
    {
        SphericalHarmonicsL2 sh;
        LightProbes.GetInterpolatedProbe(kBoxCentre, null, out sh);
        return new Vector3(sh[0, 3], sh[0, 1], sh[0, 2]);
    }

    static bool Near(float value, float expected)
    {
        return Math.Abs(value - expected) <= 1e-3f * Math.Max(1.0f, Math.Abs(expected));
    }

    static bool Shows(Color pixel, Vector3 texel)
    {
        return Near(pixel.r, texel.x) && Near(pixel.g, texel.y) && Near(pixel.b, texel.z);
    }

    static bool Same(Color a, Color b)
    {
        return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
    }

    static string Text(Color c) { return c.r + " " + c.g + " " + c.b; }
    static string Text(Vector3 v) { return v.x + " " + v.y + " " + v.z; }

    // The notifications since the last frame, then this frame's step of the volumes. The GI
    // announces new probes after the frame's own step of the volumes, so a volume it dirtied is
    // refilled by the next frame's render here.
    public void Step()
    {
        // The script's own refresh in the report ends the watch.
        if (m_Reported)
            return;
        int changes = LightProbesProbe.Changes();
        Color[] pixels = Frame();
        Color automatic = pixels[kAutomaticPixel], scripted = pixels[kScriptedPixel];
        Vector3 probe = RedTexel();
        if (!m_Seen)
        {
            Debug.Log("first volume frame: automatic " + Text(automatic) + ", scripted " + Text(scripted) + ", probe " + Text(probe));
            m_FirstScripted = scripted;
        }
        else
        {
            bool fired = changes != m_LastChanges;
            bool changed = !Same(automatic, m_LastAutomatic);
            if (fired)
            {
                ++m_FiredFrames;
                m_ChangedOnFire += changed ? 1 : 0;
                if (!Shows(automatic, probe) && m_StaleOnFire++ < 4)
                    Debug.Log("frame " + Time.frameCount + ": automatic " + Text(automatic) + ", probe " + Text(probe));
            }
            else
            {
                ++m_QuietFrames;
                m_QuietProbeChanges += probe.x != m_LastProbe.x || probe.y != m_LastProbe.y || probe.z != m_LastProbe.z ? 1 : 0;
                if (changed && m_ChangedWhenQuiet++ < 4)
                    Debug.Log("frame " + Time.frameCount + " without a notification: automatic " + Text(automatic) + " after " + Text(m_LastAutomatic));
            }
            m_ScriptedChanges += Same(scripted, m_FirstScripted) ? 0 : 1;
        }
        m_Seen = true;
        m_LastAutomatic = automatic;
        m_LastProbe = probe;
        m_LastChanges = changes;
    }

    public void Report()
    {
        m_Reported = true;
        Debug.Log("volume frames: " + m_FiredFrames + " with the probes-changed notification (" + m_ChangedOnFire + " changed the automatic quad, " +
                  m_StaleOnFire + " left it off the probes), " + m_QuietFrames + " without (" + m_ChangedWhenQuiet + " changed it, " +
                  m_QuietProbeChanges + " changed the probes)");
        Debug.Log("the probes-changed notification came in some frames and not in others: " + (m_FiredFrames > 0 && m_QuietFrames > 0));
        Debug.Log("in each frame the notification came, the automatic volume's quad showed the probes as they were then: " + (m_StaleOnFire == 0));
        Debug.Log("the automatic volume's quad changed with the GI's probes, and only in frames the notification came: " +
                  (m_ChangedOnFire > 0 && m_ChangedWhenQuiet == 0));
        Color before = Frame()[kScriptedPixel];
        Vector3 probe = RedTexel();
        Debug.Log("the volume refreshed by script alone kept its first probes while the notification came: " +
                  (m_ScriptedChanges == 0 && Same(before, m_FirstScripted) && !Shows(before, probe)));
        m_Scripted.Update();
        Color after = Frame()[kScriptedPixel];
        Debug.Log("after its script's request it shows the probes as they are now: " + Shows(after, probe));
    }
}
