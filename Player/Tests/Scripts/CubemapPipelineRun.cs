// Cube renders while a script render pipeline is active: the pipeline, not the built-in loops,
// renders every face of a script's cubemap render (each face holds the pipeline's blue clear, not
// the camera's yellow background) and every face of a realtime reflection probe's capture through
// the probes camera. CubemapPipelineRun.expected holds the lines.
using System;
using System.Collections.Generic;
using System.Reflection;
using TovanEngine;
using TovanEngine.Experimental.Rendering;
using TovanEngine.Rendering;

public class CubePipelineAsset : RenderPipelineAsset
{
    protected override IRenderPipeline InternalCreatePipeline() { return new CubePipeline(); }
}

// Clears each camera's target to blue.
public class CubePipeline : RenderPipeline
{
    public static readonly List<string> renderedCameras = new List<string>();

    public override void Render(ScriptableRenderContext context, Camera[] cameras)
    {
        base.Render(context, cameras);
        foreach (Camera camera in cameras)
        {
            renderedCameras.Add(camera.name);
            context.SetupCameraProperties(camera);
            CommandBuffer clear = new CommandBuffer();
            clear.SetRenderTarget(BuiltinRenderTextureType.CameraTarget);
            clear.ClearRenderTarget(true, true, new Color(0, 0, 1, 1));
            context.ExecuteCommandBuffer(clear);
            clear.Release();
            context.Submit();
        }
    }

    public static int Count(string cameraName)
    {
        int count = 0;
        foreach (string name in renderedCameras)
            if (name == cameraName)
                ++count;
        return count;
    }
}

public class CubemapPipelineRun : MonoBehaviour
{
    const string kProbesCamera = "Reflection Probes Camera";
    const int kMaxFrames = 30;

    ReflectionProbe m_Probe;
    int m_RenderId;
    int m_Frame;

    static int Byte(float value) { return (int)Math.Round(value * 255.0f); }

    void Start()
    {
        Camera camera = (Camera)GetComponent(typeof(Camera));
        camera.clearFlags = CameraClearFlags.SolidColor;
        camera.backgroundColor = new Color(1, 1, 0, 1);
        PropertyInfo asset = typeof(GraphicsSettings).GetProperty("INTERNAL_renderPipelineAsset", BindingFlags.Static | BindingFlags.NonPublic);
        asset.SetValue(null, ScriptableObject.CreateInstance(typeof(CubePipelineAsset)), null);

        Cubemap cube = new Cubemap(16, TextureFormat.RGBA32, false);
        CubePipeline.renderedCameras.Clear();
        bool rendered = camera.RenderToCubemap(cube);
        Debug.Log("cubemap rendered " + rendered + ", faces by the pipeline " + CubePipeline.Count(camera.name));
        foreach (CubemapFace face in new CubemapFace[] { CubemapFace.PositiveX, CubemapFace.NegativeZ })
        {
            Color c = cube.GetPixel(face, 8, 8);
            Debug.Log(face + " centre " + Byte(c.r) + " " + Byte(c.g) + " " + Byte(c.b));
        }

        GameObject probeObject = new GameObject("Probe");
        probeObject.transform.position = new Vector3(0, 0, 3);
        m_Probe = (ReflectionProbe)probeObject.AddComponent(typeof(ReflectionProbe));
        m_Probe.mode = ReflectionProbeMode.Realtime;
        m_Probe.refreshMode = ReflectionProbeRefreshMode.ViaScripting;
        m_Probe.timeSlicingMode = ReflectionProbeTimeSlicingMode.NoTimeSlicing;
        m_Probe.resolution = 16;
        m_RenderId = m_Probe.RenderProbe();
    }

    void Update()
    {
        ++m_Frame;
        bool finished = m_Probe.IsFinishedRendering(m_RenderId);
        if (!finished && m_Frame < kMaxFrames)
            return;
        Debug.Log("probe finished " + finished + ", faces by the pipeline " + CubePipeline.Count(kProbesCamera));
        Application.Quit();
    }
}
