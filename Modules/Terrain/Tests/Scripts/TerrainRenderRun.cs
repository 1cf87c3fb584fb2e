// The terrain scene on screen: two neighbouring terrains with a ridge running across their seam,
// lit by a white directional light from straight above over a white clear, seen from above. The
// script gives the left terrain a warm layer and the right one a cool layer (each a second layer
// of zero weight too), makes them neighbours, and reads the screen back at frames 5 and 60: a
// flat point of each terrain against the lighting formula albedo x (light + ambient), and every
// pixel along the seam against the clear colour. Then it hides both, makes a terrain with
// Terrain.CreateTerrainGameObject under the camera, and checks the screen centre drew. Errors and
// warnings the engine logs are counted throughout. TerrainRenderRun.expected holds the lines.
using System;
using System.Collections;
using TovanEngine;

public class TerrainRenderRun : MonoBehaviour
{

    Camera m_Camera;
    Terrain m_Left;
    Terrain m_Right;
    TerrainLogCount m_Log;

    Color PixelAt(Texture2D image, Vector3 world)
    {
        Vector3 screen = m_Camera.WorldToScreenPoint(world);
        return image.GetPixel((int)Math.Floor(screen.x), (int)Math.Floor(screen.y));
    }

    void Check(Texture2D image, int frame)
    {
        Color left = PixelAt(image, new Vector3(16, 0, 10));
        Color right = PixelAt(image, new Vector3(112, 0, 10));
        Debug.Log("frame " + frame + ": left lit by the formula " + TerrainRunSupport.Lit(left, TerrainRunSupport.kWarm, 1.0f) + ", right lit by the formula " + TerrainRunSupport.Lit(right, TerrainRunSupport.kCool, 1.0f) +
                  ", clear pixels along the seam " + TerrainRunSupport.ClearAlongSeam(image, m_Camera, m_Left));
        if (!TerrainRunSupport.Lit(left, TerrainRunSupport.kWarm, 1.0f) || !TerrainRunSupport.Lit(right, TerrainRunSupport.kCool, 1.0f))
            Debug.Log("left " + left + ", right " + right);
    }

    static bool Same(Texture2D a, Texture2D b)
    {
        Color32[] pa = a.GetPixels32(), pb = b.GetPixels32();
        for (int i = 0; i < pa.Length; ++i)
            if (Math.Abs(pa[i].r - pb[i].r) > 1 || Math.Abs(pa[i].g - pb[i].g) > 1 || Math.Abs(pa[i].b - pb[i].b) > 1)
                return false;
        return true;
    }

    IEnumerator Start()
    {
        m_Log = new TerrainLogCount();
        TerrainRunSupport.SetUpScene(out m_Camera, out m_Left, out m_Right);
        Debug.Log("terrain render run: ridge top " + m_Left.SampleHeight(new Vector3(32, 0, 32)) + " left, " + m_Right.SampleHeight(new Vector3(96, 0, 32)) + " right");

        while (Time.frameCount < 5)
            yield return null;
        yield return new WaitForEndOfFrame();
        Texture2D early = TerrainRunSupport.ReadBack();
        Check(early, 5);
        while (Time.frameCount < 60)
            yield return null;
        yield return new WaitForEndOfFrame();
        Texture2D late = TerrainRunSupport.ReadBack();
        Check(late, 60);
        Debug.Log("frames 5 and 60 the same within 1: " + Same(early, late));

        // A terrain a script makes, alone under the camera.
        m_Left.gameObject.SetActive(false);
        m_Right.gameObject.SetActive(false);
        TerrainData data = new TerrainData();
        data.heightmapResolution = 33;
        data.size = new Vector3(64, 8, 64);
        data.splatPrototypes = new[] {TerrainRunSupport.Layer(TerrainRunSupport.Solid(TerrainRunSupport.kWarm))};
        GameObject made = Terrain.CreateTerrainGameObject(data);
        made.transform.position = new Vector3(32, 0, 0);
        yield return null;
        yield return new WaitForEndOfFrame();
        Color centre = TerrainRunSupport.ReadBack().GetPixel(Screen.width / 2, Screen.height / 2);
        Debug.Log("made terrain: centre differs from the clear colour " + !TerrainRunSupport.IsClear(centre));
        Debug.Log("errors " + m_Log.errors + ", neighbor warnings " + m_Log.neighborWarnings);
        Application.Quit();
    }
}
