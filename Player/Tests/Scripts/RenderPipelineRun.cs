// A camera rendered through a script render pipeline whose asset the script names in the graphics
// settings: the pipeline culls, clears, draws the opaque renderers with one
// light-mode pass, draws the skybox (none here) and a command buffer's green quad, and submits.
// Without the asset the built-in loop renders the same camera. Lines compared with
// RenderPipelineRun.expected.
using System;
using System.Reflection;
using TovanEngine;
using TovanEngine.Experimental.Rendering;
using TovanEngine.Rendering;

public class TestPipelineAsset : RenderPipelineAsset
{
    protected override IRenderPipeline InternalCreatePipeline() { return new TestPipeline(); }
}

public class TestPipeline : RenderPipeline
{
    public static Mesh greenQuad;
    public static Material green;
    public static int renders;
    public static int lastCameraCount = -1;

    public override void Render(ScriptableRenderContext context, Camera[] cameras)
    {
        base.Render(context, cameras);
        ++renders;
        lastCameraCount = cameras.Length;
        foreach (Camera camera in cameras)
        {
            ScriptableCullingParameters parameters;
            if (!CullResults.GetCullingParameters(camera, out parameters))
                continue;
            CullResults cull = CullResults.Cull(ref parameters, context);
            context.SetupCameraProperties(camera);
            CommandBuffer clear = new CommandBuffer();
            clear.SetRenderTarget(BuiltinRenderTextureType.CameraTarget);
            clear.ClearRenderTarget(true, true, new Color(0, 0, 1, 1));
            context.ExecuteCommandBuffer(clear);
            clear.Release();
            DrawRendererSettings settings = new DrawRendererSettings(camera, new ShaderPassName("TestUnlit"));
            settings.sorting.flags = SortFlags.CommonOpaque;
            FilterRenderersSettings filter = new FilterRenderersSettings(true);
            filter.renderQueueRange = RenderQueueRange.opaque;
            context.DrawRenderers(cull, ref settings, filter);
            context.DrawSkybox(camera);
            CommandBuffer quad = new CommandBuffer();
            quad.DrawMesh(greenQuad, Matrix4x4.identity, green);
            context.ExecuteCommandBuffer(quad);
            quad.Release();
            context.Submit();
        }
    }
}

public class RenderPipelineRun : MonoBehaviour
{
    const int kSize = 64;

    static int Byte(float value) { return (int)Math.Round(value * 255.0f); }

    static string Pixel(RenderTexture target, int x, int y)
    {
        RenderTexture previous = RenderTexture.active;
        RenderTexture.active = target;
        Texture2D readBack = new Texture2D(kSize, kSize, TextureFormat.RGBA32, false);
        readBack.ReadPixels(new Rect(0, 0, kSize, kSize), 0, 0, false);
        RenderTexture.active = previous;
        Color c = readBack.GetPixel(x, y);
        Destroy(readBack);
        return Byte(c.r) + " " + Byte(c.g) + " " + Byte(c.b);
    }

    void Start()
    {
        RenderTexture target = new RenderTexture(kSize, kSize, 24);
        Camera camera = (Camera)GetComponent(typeof(Camera));
        camera.clearFlags = CameraClearFlags.SolidColor;
        camera.backgroundColor = new Color(1, 1, 0, 1);
        camera.targetTexture = target;

        GameObject drawn = new GameObject("Drawn", typeof(MeshFilter), typeof(MeshRenderer));
        ((MeshFilter)drawn.GetComponent(typeof(MeshFilter))).sharedMesh = PipelineTestShapes.Quad(-1, -1, 1, 1, 5);
        ((Renderer)drawn.GetComponent(typeof(Renderer))).sharedMaterial = PipelineTestShapes.Unlit(new Color(1, 0, 0, 1));
        TestPipeline.greenQuad = PipelineTestShapes.Quad(1.5f, 1.5f, 2.5f, 2.5f, 5);
        TestPipeline.green = PipelineTestShapes.Unlit(new Color(0, 1, 0, 1));

        PropertyInfo asset = typeof(GraphicsSettings).GetProperty("INTERNAL_renderPipelineAsset", BindingFlags.Static | BindingFlags.NonPublic);
        asset.SetValue(null, ScriptableObject.CreateInstance(typeof(TestPipelineAsset)), null);
        camera.Render();
        Debug.Log("pipeline renders " + TestPipeline.renders);
        Debug.Log("centre " + Pixel(target, 32, 32) + ", corner " + Pixel(target, 2, 2) + ", quad " + Pixel(target, 54, 54));
        m_Camera = camera;
        m_Target = target;
        m_Asset = asset;
    }

    Camera m_Camera;
    RenderTexture m_Target;
    PropertyInfo m_Asset;
    int m_Frame;

    // By the second update a frame has been rendered: its display has no camera (the only one
    // draws into a texture), and the pipeline still runs, with an empty list.
    void Update()
    {
        if (++m_Frame != 2)
            return;
        Debug.Log("a frame without on-screen cameras still runs the pipeline: " + (TestPipeline.renders > 1) + ", cameras " + TestPipeline.lastCameraCount);
        int renders = TestPipeline.renders;
        m_Asset.SetValue(null, null, null);
        m_Camera.Render();
        Debug.Log("without the asset: pipeline runs again " + (TestPipeline.renders != renders) + ", centre " + Pixel(m_Target, 32, 32));
    }
}
