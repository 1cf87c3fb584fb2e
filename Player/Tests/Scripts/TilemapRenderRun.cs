// The tile scene on screen: a 16 x 16 checkerboard of red and green tiles seen by an orthographic
// camera. After one frame the centres of cells (0, 0) and (1, 0) are read back from the screen;
// then the script puts a green tile into cell (0, 0) and reads it again on the next frame. Each
// check logs one line, compared with TilemapRenderRun.expected.
using System;
using System.Collections;
using TovanEngine;
using TovanEngine.Tilemaps;

public class TilemapRenderRun : MonoBehaviour
{
    Camera m_Camera;
    Tilemap m_Tilemap;

    static Texture2D ReadBack()
    {
        Texture2D image = new Texture2D(Screen.width, Screen.height, TextureFormat.RGBA32, false);
        RenderTexture.active = null;
        image.ReadPixels(new Rect(0, 0, Screen.width, Screen.height), 0, 0, false);
        image.Apply();
        return image;
    }

    // The pixel under the centre of a cell of the unit grid at the origin.
    Color CellCentre(Texture2D image, int x, int y)
    {
        Vector3 screen = m_Camera.WorldToScreenPoint(new Vector3(x + 0.5f, y + 0.5f, 0));
        return image.GetPixel((int)Math.Floor(screen.x), (int)Math.Floor(screen.y));
    }

    // Within one step of the bytes given.
    static bool Near(Color c, float r, float g, float b)
    {
        return Math.Abs(c.r * 255 - r) <= 1.01f && Math.Abs(c.g * 255 - g) <= 1.01f && Math.Abs(c.b * 255 - b) <= 1.01f;
    }

    void LogCell(Texture2D image, int x, int y, int r, int g, int b)
    {
        Debug.Log("cell (" + x + ", " + y + ") is (" + r + ", " + g + ", " + b + ") within 1: " + Near(CellCentre(image, x, y), r, g, b));
    }

    // The renderer's script properties, each set and read back; the chunk size is kept at one
    // cell or more, and the settings go back to the defaults for the frames that follow.
    static void CheckRendererSettings(TilemapRenderer renderer)
    {
        Debug.Log("renderer: chunk size " + renderer.chunkSize + ", max chunks " + renderer.maxChunkCount + ", max frame age " + renderer.maxFrameAge +
                  ", sort order " + renderer.sortOrder + ", mask interaction " + renderer.maskInteraction);
        Vector3Int defaultSize = renderer.chunkSize;
        renderer.chunkSize = new Vector3Int(0, -2, 4);
        renderer.maxChunkCount = 40;
        renderer.maxFrameAge = 3;
        renderer.sortOrder = TilemapRenderer.SortOrder.TopRight;
        renderer.maskInteraction = SpriteMaskInteraction.VisibleInsideMask;
        Debug.Log("set: chunk size " + renderer.chunkSize + ", max chunks " + renderer.maxChunkCount + ", max frame age " + renderer.maxFrameAge +
                  ", sort order " + renderer.sortOrder + ", mask interaction " + renderer.maskInteraction);
        renderer.chunkSize = defaultSize;
        renderer.maxChunkCount = 16;
        renderer.maxFrameAge = 16;
        renderer.sortOrder = TilemapRenderer.SortOrder.BottomLeft;
        renderer.maskInteraction = SpriteMaskInteraction.None;
    }

    IEnumerator Start()
    {
        m_Camera = GameObject.Find("TileCamera").GetComponent<Camera>();
        m_Tilemap = GameObject.Find("Tilemap").GetComponent<Tilemap>();
        Debug.Log("tiles: " + m_Tilemap.GetUsedTilesCount() + ", bounds " + m_Tilemap.cellBounds.size);
        CheckRendererSettings(m_Tilemap.GetComponent<TilemapRenderer>());

        yield return new WaitForEndOfFrame();
        Texture2D first = ReadBack();
        LogCell(first, 0, 0, 255, 0, 0);
        LogCell(first, 1, 0, 0, 255, 0);

        // A green tile made from the green cell's sprite, set from the script.
        Tile green = ScriptableObject.CreateInstance<Tile>();
        green.sprite = m_Tilemap.GetSprite(new Vector3Int(1, 0, 0));
        m_Tilemap.SetTile(new Vector3Int(0, 0, 0), green);

        yield return new WaitForEndOfFrame();
        Texture2D second = ReadBack();
        LogCell(second, 0, 0, 0, 255, 0);
        LogCell(second, 0, 1, 0, 255, 0);
        LogCell(second, 1, 1, 255, 0, 0);
        Debug.Log("quitting");
        Application.Quit();
    }
}
