// The reflection probe's and the light probe proxy volume's script calls, on components a script
// adds at run time, and a renderer's query of the probes around it: each check logs one line,
// compared with ProbeChecks.expected.
using System;
using System.Collections.Generic;
using System.Globalization;
using TovanEngine;
using TovanEngine.Rendering;

public class ProbeChecks : MonoBehaviour
{
    static string Text(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }
    static string Text(Vector3 v) { return "(" + Text(v.x) + ", " + Text(v.y) + ", " + Text(v.z) + ")"; }
    static string Text(Color c) { return "(" + Text(c.r) + ", " + Text(c.g) + ", " + Text(c.b) + ", " + Text(c.a) + ")"; }

    void Start()
    {
        GameObject holder = new GameObject("Probe");
        ReflectionProbe probe = (ReflectionProbe)holder.AddComponent(typeof(ReflectionProbe));
        Settings(probe);
        Importance(probe);
        Box(probe);
        ClosestProbes(probe);
        Disabled(probe);
        Volume();
        Application.Quit();
    }

    static void Settings(ReflectionProbe probe)
    {
        Debug.Log("baked cubemap resolutions " + ReflectionProbe.minBakedCubemapResolution + " to " + ReflectionProbe.maxBakedCubemapResolution);
        probe.mode = ReflectionProbeMode.Realtime;
        probe.refreshMode = ReflectionProbeRefreshMode.ViaScripting;
        probe.timeSlicingMode = ReflectionProbeTimeSlicingMode.IndividualFaces;
        Debug.Log("type " + probe.type + ", mode " + probe.mode + ", refreshMode " + probe.refreshMode + ", timeSlicingMode " + probe.timeSlicingMode);
        probe.backgroundColor = new Color(0.25f, 0.5f, 0.75f, 1.0f);
        probe.nearClipPlane = 0.5f;
        probe.farClipPlane = 200.0f;
        Debug.Log("backgroundColor " + Text(probe.backgroundColor) + ", clip planes " + Text(probe.nearClipPlane) + " to " + Text(probe.farClipPlane));
        probe.mode = ReflectionProbeMode.Baked;
    }

    static void Importance(ReflectionProbe probe)
    {
        probe.importance = -3;
        Debug.Log("importance -3 reads " + probe.importance);
        probe.importance = 70000;
        Debug.Log("importance 70000 reads " + probe.importance);
        probe.importance = 40000;
        Debug.Log("importance 40000 reads " + probe.importance);
        probe.importance = 1;
    }

    static void Box(ReflectionProbe probe)
    {
        probe.size = new Vector3(-4, 2, 2);
        probe.center = new Vector3(1, 0, 0);
        Bounds bounds = probe.bounds;
        Debug.Log("size " + Text(probe.size) + ", center " + Text(probe.center) + ", bounds " + Text(bounds.center) + " extents " + Text(bounds.extents));
    }

    // A renderer of a unit cube at the origin lies wholly inside the probe's box.
    static void ClosestProbes(ReflectionProbe probe)
    {
        GameObject cube = new GameObject("Cube");
        MeshFilter filter = (MeshFilter)cube.AddComponent(typeof(MeshFilter));
        Renderer renderer = (Renderer)cube.AddComponent(typeof(MeshRenderer));
        Mesh mesh = new Mesh();
        mesh.vertices = new Vector3[] { new Vector3(-0.5f, -0.5f, -0.5f), new Vector3(0.5f, 0.5f, 0.5f), new Vector3(0.5f, -0.5f, 0.5f) };
        filter.sharedMesh = mesh;
        List<ReflectionProbeBlendInfo> probes = new List<ReflectionProbeBlendInfo>();
        renderer.GetClosestReflectionProbes(probes);
        string text = "closest probes " + probes.Count + ":";
        foreach (ReflectionProbeBlendInfo info in probes)
            text += " [" + (ReferenceEquals(info.probe, probe) ? "the probe" : "another") + " " + Text(info.weight) + "]";
        Debug.Log(text);
    }

    static void Disabled(ReflectionProbe probe)
    {
        probe.mode = ReflectionProbeMode.Realtime;
        probe.enabled = false;
        probe.RenderProbe();
        Debug.Log("a disabled probe's request left it enabled " + probe.enabled);
    }

    static void Volume()
    {
        GameObject holder = new GameObject("Volume");
        LightProbeProxyVolume volume = (LightProbeProxyVolume)holder.AddComponent(typeof(LightProbeProxyVolume));
        Debug.Log("proxy volumes supported without a device " + LightProbeProxyVolume.isFeatureSupported);
        volume.boundingBoxMode = LightProbeProxyVolume.BoundingBoxMode.Custom;
        volume.sizeCustom = new Vector3(10, 8, 3);
        volume.originCustom = new Vector3(0, 1, 0);
        Debug.Log("custom box " + Text(volume.sizeCustom) + " at " + Text(volume.originCustom) + ", mode " + volume.boundingBoxMode);
        volume.resolutionMode = LightProbeProxyVolume.ResolutionMode.Custom;
        volume.gridResolutionX = 8;
        volume.gridResolutionY = 4;
        volume.gridResolutionZ = 2;
        volume.probeDensity = 0.5f;
        Debug.Log("grid " + volume.gridResolutionX + " x " + volume.gridResolutionY + " x " + volume.gridResolutionZ + ", density " + Text(volume.probeDensity) + ", resolutionMode " + volume.resolutionMode);
        volume.Update();
    }
}
