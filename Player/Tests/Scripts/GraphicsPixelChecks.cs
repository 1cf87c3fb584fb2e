// Pixels that scripts draw on the software renderer and read back: immediate triangles after a
// camera's render, a command buffer at a camera event, a renderer's property block, immediate
// meshes and textures into a bound render texture, meshes submitted for one camera or all, and the
// device calls' refusals. Each check logs lines compared with GraphicsPixelChecks.expected.
using System;
using System.Reflection;
using TovanEngine;
using TovanEngine.Rendering;

public class GraphicsPixelChecks : MonoBehaviour
{
    const int kSize = 64;
    Camera m_Camera;
    RenderTexture m_Target;
    Material m_Green;
    bool m_DrawTriangle;
    int m_Frame;
    Camera m_Second;
    RenderTexture m_SecondTarget;
    Mesh m_Quad;

    static void Expect(string what, Action action)
    {
        try
        {
            action();
            Debug.Log(what + " succeeded");
        }
        catch (Exception e)
        {
            Debug.Log(what + " raised " + e.GetType().Name + ": " + e.Message);
        }
    }

    static int Byte(float value) { return (int)Math.Round(value * 255.0f); }

    // The pixel as "r g b" in bytes, read back through a readable texture.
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

    static Camera TargetCamera(Camera camera, RenderTexture target)
    {
        camera.clearFlags = CameraClearFlags.SolidColor;
        camera.backgroundColor = new Color(0, 0, 1, 1);
        camera.targetTexture = target;
        return camera;
    }

    void Start()
    {
        m_Target = new RenderTexture(kSize, kSize, 24);
        m_Camera = TargetCamera((Camera)GetComponent(typeof(Camera)), m_Target);
        m_Green = PipelineTestShapes.Colored(new Color(0, 1, 0, 1));
        m_Quad = PipelineTestShapes.Quad(-2, -2, 2, 2, 5);

        m_Camera.Render();
        Debug.Log("an empty render shows the background: " + Pixel(m_Target, 32, 32));
        m_DrawTriangle = true;
        m_Camera.Render();
        m_DrawTriangle = false;
        Debug.Log("a GL triangle after the render: " + Pixel(m_Target, 32, 32));

        CommandBuffer buffer = new CommandBuffer();
        buffer.DrawMesh(m_Quad, Matrix4x4.identity, PipelineTestShapes.Colored(new Color(1, 0, 0, 1)));
        m_Camera.AddCommandBuffer(CameraEvent.AfterForwardOpaque, buffer);
        buffer.Release();
        m_Camera.Render();
        Debug.Log("a released command buffer after the opaque objects: " + Pixel(m_Target, 32, 32) + ", listed " + m_Camera.GetCommandBuffers(CameraEvent.AfterForwardOpaque).Length);
        m_Camera.RemoveAllCommandBuffers();

        GameObject drawn = new GameObject("Drawn", typeof(MeshFilter), typeof(MeshRenderer));
        ((MeshFilter)drawn.GetComponent(typeof(MeshFilter))).sharedMesh = m_Quad;
        Renderer renderer = (Renderer)drawn.GetComponent(typeof(Renderer));
        renderer.sharedMaterial = PipelineTestShapes.Colored(new Color(1, 0, 0, 1));
        MaterialPropertyBlock block = new MaterialPropertyBlock();
        block.SetColor(Shader.PropertyToID("_Color"), new Color(1, 1, 0, 1));
        renderer.SetPropertyBlock(block);
        m_Camera.Render();
        Debug.Log("a renderer with a property block: " + Pixel(m_Target, 32, 32));
        renderer.SetPropertyBlock(null);
        m_Camera.Render();
        Debug.Log("the same renderer without it: " + Pixel(m_Target, 32, 32));
        DestroyImmediate(drawn);

        ImmediateIntoTarget();
        TextureIntoTarget();
        Refusals();

        m_SecondTarget = new RenderTexture(kSize, kSize, 24);
        m_Second = TargetCamera((Camera)new GameObject("Second", typeof(Camera)).GetComponent(typeof(Camera)), m_SecondTarget);
    }

    void OnPostRender()
    {
        if (!m_DrawTriangle)
            return;
        m_Green.SetPass(0);
        GL.Begin(GL.TRIANGLES);
        GL.Vertex3(-1, -1, 5);
        GL.Vertex3(0, 1.5f, 5);
        GL.Vertex3(1, -1, 5);
        GL.End();
    }

    // A bound render texture, the unit square's orthographic projection and a red quad over the
    // left half; a depth-only clear afterwards keeps the colours.
    void ImmediateIntoTarget()
    {
        RenderTexture target = new RenderTexture(kSize, kSize, 24);
        Graphics.SetRenderTarget(target.colorBuffer, target.depthBuffer);
        GL.Clear(true, true, new Color(0, 0, 1, 1));
        GL.PushMatrix();
        GL.LoadOrtho();
        PipelineTestShapes.Colored(new Color(1, 0, 0, 1)).SetPass(0);
        Graphics.DrawMeshNow(PipelineTestShapes.Quad(0, 0, 0.5f, 1, 0), Matrix4x4.identity);
        GL.PopMatrix();
        GL.Clear(true, false, new Color(0, 1, 0, 1));
        Debug.Log("DrawMeshNow into a bound target: left " + Pixel(target, 16, 32) + ", right " + Pixel(target, 48, 32));
        Graphics.SetRenderTarget(null);
    }

    // A white texture drawn at once in pixels (y down) over the top left of a bound target, tinted
    // red through the built-in colour shader: only that rect turns red. A rect further down, drawn
    // with the default colour (grey at half alpha), shows a quarter grey over half the blue. A pass
    // the material lacks, a missing texture and a destroyed one are reported and draw nothing.
    void TextureIntoTarget()
    {
        RenderTexture target = new RenderTexture(kSize, kSize, 24);
        Graphics.SetRenderTarget(target.colorBuffer, target.depthBuffer);
        GL.Clear(true, true, new Color(0, 0, 1, 1));
        GL.PushMatrix();
        GL.LoadPixelMatrix(0, kSize, kSize, 0);
        Texture2D white = new Texture2D(4, 4, TextureFormat.RGBA32, false);
        Color[] texels = new Color[16];
        for (int i = 0; i < texels.Length; ++i)
            texels[i] = new Color(1, 1, 1, 1);
        white.SetPixels(texels);
        white.Apply();
        Material colored = PipelineTestShapes.Colored(new Color(1, 1, 1, 1));
        colored.name = "Tinted";
        Graphics.DrawTexture(new Rect(0, 0, 32, 16), white, new Rect(0, 0, 1, 1), 0, 0, 0, 0, new Color(1, 0, 0, 1), colored);
        Graphics.DrawTexture(new Rect(0, 32, 32, 16), white, colored);
        Graphics.DrawTexture(new Rect(32, 32, 32, 32), white, colored, 3);
        Expect("DrawTexture without a texture", () => Graphics.DrawTexture(new Rect(32, 32, 32, 32), null, colored));
        DestroyImmediate(white);
        Expect("DrawTexture with a destroyed texture", () => Graphics.DrawTexture(new Rect(32, 32, 32, 32), white, colored));
        GL.PopMatrix();
        Debug.Log("DrawTexture into a bound target: inside " + Pixel(target, 8, 56) + ", beside " + Pixel(target, 40, 56) + ", below " + Pixel(target, 8, 40) +
                  ", default colour " + Pixel(target, 8, 24) + ", elsewhere " + Pixel(target, 48, 16));
        Graphics.SetRenderTarget(null);
    }

    void Refusals()
    {
        RenderTexture plain = new RenderTexture(8, 8, 0);
        Expect("SetRandomWriteTarget(-1, rt)", () => Graphics.SetRandomWriteTarget(-1, plain));
        Expect("SetRandomWriteTarget(0, rt without random write)", () => Graphics.SetRandomWriteTarget(0, plain));
        Expect("Blit with a null material", () => Graphics.Blit(plain, null, (Material)null, 0));
        Expect("BlitMultiTap with a null material and offsets", () => Graphics.BlitMultiTap(plain, null, null, null));
        Expect("BlitMultiTap with null offsets", () => Graphics.BlitMultiTap(plain, null, m_Green, null));
        CommandBuffer released = new CommandBuffer();
        released.Release();
        Expect("ExecuteCommandBuffer of a released buffer", () => Graphics.ExecuteCommandBuffer(released));

        PropertyInfo load = typeof(RenderBuffer).GetProperty("loadAction", BindingFlags.Instance | BindingFlags.NonPublic);
        PropertyInfo store = typeof(RenderBuffer).GetProperty("storeAction", BindingFlags.Instance | BindingFlags.NonPublic);
        object colour = plain.colorBuffer;
        load.SetValue(colour, RenderBufferLoadAction.DontCare, null);
        store.SetValue(colour, RenderBufferStoreAction.DontCare, null);
        Debug.Log("a colour buffer's actions read back " + load.GetValue(colour, null) + " " + store.GetValue(colour, null));
        object empty = new RenderBuffer();
        load.SetValue(empty, RenderBufferLoadAction.DontCare, null);
        Debug.Log("an empty buffer's actions read " + (int)load.GetValue(empty, null) + " " + (int)store.GetValue(empty, null) + ", native pointer null " + (((RenderBuffer)empty).GetNativeRenderBufferPtr() == IntPtr.Zero));
        Matrix4x4 projection = Matrix4x4.identity;
        Debug.Log("device projection of the identity keeps m00 " + GL.GetGPUProjectionMatrix(projection, false).m00);
    }

    // Meshes submitted for one frame: for the second camera only, then for every camera.
    void Update()
    {
        ++m_Frame;
        if (m_Frame == 1)
        {
            Graphics.DrawMesh(m_Quad, Matrix4x4.identity, m_Green, 0, m_Second, 0, null, ShadowCastingMode.Off, false, false);
            m_Camera.Render();
            m_Second.Render();
            Debug.Log("a mesh for the second camera: first " + Pixel(m_Target, 32, 32) + ", second " + Pixel(m_SecondTarget, 32, 32));
        }
        else if (m_Frame == 3)
        {
            Graphics.DrawMesh(m_Quad, Matrix4x4.identity, m_Green, 0, null, 0, null, ShadowCastingMode.Off, false, false);
            m_Camera.Render();
            m_Second.Render();
            Debug.Log("a mesh for every camera: first " + Pixel(m_Target, 32, 32) + ", second " + Pixel(m_SecondTarget, 32, 32));
            Debug.Log("GraphicsPixelChecks done");
            Application.Quit();
        }
    }
}
