// Render targets named from script on the software renderer: a texture object blitted into a
// render texture named by its colour surface, a temporary texture bound by its name string, and
// the warnings for a missing temporary name and a camera depth texture never rendered. Each
// check logs lines compared with RenderTargetRun.expected.
using TovanEngine;
using TovanEngine.Rendering;

public class RenderTargetRun : MonoBehaviour
{
    const int kSize = 4;

    static int Byte(float value) { return (int)System.Math.Round(value * 255.0f); }

    // The centre pixel as "r g b a" in bytes, read back through a readable texture.
    static string Pixel(RenderTexture target)
    {
        RenderTexture previous = RenderTexture.active;
        RenderTexture.active = target;
        Texture2D readBack = new Texture2D(kSize, kSize, TextureFormat.RGBA32, false);
        readBack.ReadPixels(new Rect(0, 0, kSize, kSize), 0, 0, false);
        RenderTexture.active = previous;
        Color c = readBack.GetPixel(kSize / 2, kSize / 2);
        Destroy(readBack);
        return Byte(c.r) + " " + Byte(c.g) + " " + Byte(c.b) + " " + Byte(c.a);
    }

    static RenderTexture Target()
    {
        RenderTexture target = new RenderTexture(kSize, kSize, 0, RenderTextureFormat.ARGB32);
        target.Create();
        return target;
    }

    void Start()
    {
        Camera camera = (Camera)GetComponent(typeof(Camera));
        camera.clearFlags = CameraClearFlags.SolidColor;
        camera.backgroundColor = new Color(0, 0, 1, 1);
        camera.targetTexture = new RenderTexture(16, 16, 24);

        Texture2D red = new Texture2D(kSize, kSize, TextureFormat.RGBA32, false);
        Color[] pixels = new Color[kSize * kSize];
        for (int i = 0; i < pixels.Length; ++i)
            pixels[i] = new Color(1, 0, 0, 1);
        red.SetPixels(pixels);
        red.Apply();
        RenderTexture fromTexture = Target();
        RenderTexture fromTemporary = Target();
        RenderTexture untouched = Target();

        CommandBuffer buffer = new CommandBuffer();
        buffer.name = "targets";
        buffer.Blit(new RenderTargetIdentifier(red), new RenderTargetIdentifier(fromTexture.colorBuffer));
        int tmp = Shader.PropertyToID("_Tmp");
        buffer.GetTemporaryRT(tmp, new RenderTextureDescriptor(kSize, kSize, RenderTextureFormat.ARGB32, 0));
        buffer.SetRenderTarget("_Tmp");
        buffer.ClearRenderTarget(false, true, new Color(0, 1, 0, 1));
        buffer.Blit(new RenderTargetIdentifier("_Tmp"), new RenderTargetIdentifier(fromTemporary.colorBuffer));
        buffer.SetRenderTarget("_Nope");
        buffer.Blit(BuiltinRenderTextureType.Depth, new RenderTargetIdentifier(untouched.colorBuffer));
        buffer.ReleaseTemporaryRT(tmp);
        camera.AddCommandBuffer(CameraEvent.AfterForwardOpaque, buffer);
        camera.Render();
        camera.RemoveAllCommandBuffers();
        buffer.Release();

        Debug.Log("a texture blitted into a render texture's surface: " + Pixel(fromTexture));
        Debug.Log("a temporary bound by name and cleared: " + Pixel(fromTemporary));
        Debug.Log("RenderTargetRun done");
        Application.Quit();
    }
}
