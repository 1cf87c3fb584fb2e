// A game whose data names its render pipeline, as a shipped game's does: the builder stores a
// TestPipelineAsset (RenderPipelineRun.cs) in "globalgamemanagers" as the graphics settings'
// pipeline and a one-colour skybox in the level's render settings, and the script never sets the
// asset. The first frame on screen is the pipeline's: its unlit red quad at the centre, the skybox
// colour (64, 128, 192) in the corners and the command buffer's green quad; once the script takes
// the asset away, the built-in forward loop draws the camera (the unlit pass is the pipeline's
// alone, so only the skybox shows). Lines compared with RenderPipelineAssetRun.expected.
using System;
using System.Collections;
using System.Reflection;
using TovanEngine;
using TovanEngine.Rendering;

public class RenderPipelineAssetRun : MonoBehaviour
{
    static int Byte(float value) { return (int)Math.Round(value * 255.0f); }

    // The pixel at the world point (x, y) of the plane z = 5 in front of the camera at the origin.
    static string Pixel(Texture2D screen, Camera camera, float x, float y)
    {
        Vector3 at = camera.WorldToScreenPoint(new Vector3(x, y, 5));
        Color c = screen.GetPixel((int)at.x, (int)at.y);
        return Byte(c.r) + " " + Byte(c.g) + " " + Byte(c.b);
    }

    static string Corner(Texture2D screen)
    {
        Color c = screen.GetPixel(2, 2);
        return Byte(c.r) + " " + Byte(c.g) + " " + Byte(c.b);
    }

    static Texture2D ReadScreen()
    {
        Texture2D screen = new Texture2D(Screen.width, Screen.height, TextureFormat.RGBA32, false);
        RenderTexture.active = null;
        screen.ReadPixels(new Rect(0, 0, Screen.width, Screen.height), 0, 0, false);
        return screen;
    }

    IEnumerator Start()
    {
        PropertyInfo asset = typeof(GraphicsSettings).GetProperty("INTERNAL_renderPipelineAsset", BindingFlags.Static | BindingFlags.NonPublic);
        object stored = asset.GetValue(null, null);
        Debug.Log("the stored pipeline asset: " + (stored == null ? "none" : stored.GetType().Name));

        Camera camera = (Camera)GetComponent(typeof(Camera));
        camera.clearFlags = CameraClearFlags.Skybox;
        GameObject drawn = new GameObject("Drawn", typeof(MeshFilter), typeof(MeshRenderer));
        ((MeshFilter)drawn.GetComponent(typeof(MeshFilter))).sharedMesh = PipelineTestShapes.Quad(-1, -1, 1, 1, 5);
        ((Renderer)drawn.GetComponent(typeof(Renderer))).sharedMaterial = PipelineTestShapes.Unlit(new Color(1, 0, 0, 1));
        TestPipeline.greenQuad = PipelineTestShapes.Quad(1.5f, 1.5f, 2.5f, 2.5f, 5);
        TestPipeline.green = PipelineTestShapes.Unlit(new Color(0, 1, 0, 1));

        yield return new WaitForEndOfFrame();
        Debug.Log("the frame ran the pipeline: " + (TestPipeline.renders > 0) + ", cameras " + TestPipeline.lastCameraCount);
        Texture2D screen = ReadScreen();
        Debug.Log("pipeline frame: centre " + Pixel(screen, camera, 0, 0) + ", corner " + Corner(screen) + ", quad " + Pixel(screen, camera, 2, 2));
        Destroy(screen);

        asset.SetValue(null, null, null);
        int renders = TestPipeline.renders;
        yield return new WaitForEndOfFrame();
        screen = ReadScreen();
        Debug.Log("without the asset: pipeline runs again " + (TestPipeline.renders != renders) + ", centre " + Pixel(screen, camera, 0, 0) +
                  ", corner " + Corner(screen));
        Destroy(screen);
        Debug.Log("quitting");
        Application.Quit();
    }
}
