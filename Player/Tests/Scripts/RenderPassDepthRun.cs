// A script render pipeline whose render pass draws into the back buffer's colour and depth,
// attached by the built-in target kinds: of two overlapping quads the nearer one's colour wins at
// their overlap although it is drawn first. Lines compared with RenderPassDepthRun.expected.
using System;
using System.Reflection;
using TovanEngine;
using TovanEngine.Experimental.Rendering;
using TovanEngine.Rendering;

public class DepthPassAsset : RenderPipelineAsset
{
    protected override IRenderPipeline InternalCreatePipeline() { return new DepthPassPipeline(); }
}

public class DepthPassPipeline : RenderPipeline
{
    public static Mesh nearQuad, farQuad;
    public static Material green, red;

    static object Call(ScriptableRenderContext context, string name, params object[] arguments)
    {
        MethodInfo method = typeof(ScriptableRenderContext).GetMethod(name, BindingFlags.Instance | BindingFlags.NonPublic);
        return method.Invoke(context, arguments);
    }

    public override void Render(ScriptableRenderContext context, Camera[] cameras)
    {
        base.Render(context, cameras);
        foreach (Camera camera in cameras)
        {
            context.SetupCameraProperties(camera);
            RenderPassAttachment colour = new RenderPassAttachment(RenderTextureFormat.ARGB32);
            colour.BindSurface(BuiltinRenderTextureType.CameraTarget, false, true);
            colour.Clear(new Color(0, 0, 1, 1), 1.0f, 0);
            RenderPassAttachment depth = new RenderPassAttachment(RenderTextureFormat.Depth);
            depth.BindSurface(BuiltinRenderTextureType.Depth, false, false);
            depth.Clear(new Color(0, 0, 0, 0), 1.0f, 0);
            Call(context, "BeginRenderPass", camera.pixelWidth, camera.pixelHeight, 1, new RenderPassAttachment[] { colour }, depth);
            Call(context, "BeginSubPass", new RenderPassAttachment[] { colour }, new RenderPassAttachment[0], false);
            CommandBuffer quads = new CommandBuffer();
            quads.DrawMesh(nearQuad, Matrix4x4.identity, green);
            quads.DrawMesh(farQuad, Matrix4x4.identity, red);
            context.ExecuteCommandBuffer(quads);
            quads.Release();
            Call(context, "EndRenderPass");
            context.Submit();
        }
    }
}

public class RenderPassDepthRun : MonoBehaviour
{
    static int Byte(float value) { return (int)Math.Round(value * 255.0f); }

    static string Pixel(Texture2D screen, int x, int y)
    {
        Color c = screen.GetPixel(x, y);
        return Byte(c.r) + " " + Byte(c.g) + " " + Byte(c.b);
    }

    void Start()
    {
        Camera camera = (Camera)GetComponent(typeof(Camera));
        DepthPassPipeline.nearQuad = PipelineTestShapes.Quad(-1, -1, 1, 1, 5);
        DepthPassPipeline.farQuad = PipelineTestShapes.Quad(-0.5f, -0.5f, 3, 0.5f, 6);
        DepthPassPipeline.green = PipelineTestShapes.Unlit(new Color(0, 1, 0, 1));
        DepthPassPipeline.red = PipelineTestShapes.Unlit(new Color(1, 0, 0, 1));
        PropertyInfo asset = typeof(GraphicsSettings).GetProperty("INTERNAL_renderPipelineAsset", BindingFlags.Static | BindingFlags.NonPublic);
        asset.SetValue(null, ScriptableObject.CreateInstance(typeof(DepthPassAsset)), null);
        camera.Render();
        int w = camera.pixelWidth, h = camera.pixelHeight;
        RenderTexture.active = null;
        Texture2D screen = new Texture2D(w, h, TextureFormat.RGBA32, false);
        screen.ReadPixels(new Rect(0, 0, w, h), 0, 0, false);
        asset.SetValue(null, null, null);
        Debug.Log("overlap " + Pixel(screen, w / 2, h / 2) + ", far quad alone " + Pixel(screen, w * 11 / 16, h / 2) + ", corner " + Pixel(screen, 2, 2));
        Debug.Log("RenderPassDepthRun done");
        Application.Quit();
    }
}
