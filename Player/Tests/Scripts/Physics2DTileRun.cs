// A ball with a 2D body falls from y = 4 onto the row of 20 grid tiles the data folder stores (x from
// -10 to 9, the tops at y = 1, each cell holding the stored tile asset "GridTile"), whose tile
// collider feeds one composite outline. The ball's script logs its
// height as it falls; the root's script, once the ball has long come to rest, logs whether it lies
// on the tiles (tile top plus its radius of 0.5), then gives every cell a tile without a collider
// (cells without a sprite: the tile store announces their change with no pre-change), logs whether
// the ball has fallen through a second later and ends the run. Physics2DTileRun.expected holds the
// lines.
using System;
using TovanEngine;
using TovanEngine.Tilemaps;

public class Physics2DTileRun : MonoBehaviour
{
    // 4 seconds of game time at a fixed frame time of 0.02, whatever the machine's speed.
    const int kFrames = 200;
    const float kRestY = 1.5f;
    int m_Frames;

    void Awake()
    {
        Time.captureFramerate = 50;
    }

    void Update()
    {
        ++m_Frames;
        if (m_Frames == kFrames)
        {
            float y = Physics2DTileRunBall.lastY;
            Debug.Log("Ball2D rests at y = " + y.ToString("F4"));
            Debug.Log("2D ball after " + kFrames + " frames: y within 0.02 of 1.5: " + (Math.Abs(y - kRestY) <= 0.02f));
            Physics2DTileRunMap.RemoveColliders();
        }
        else if (m_Frames == kFrames + kFallFrames)
        {
            float y = Physics2DTileRunBall.lastY;
            Debug.Log("Ball2D after the tiles lost their collider: y = " + y.ToString("F4"));
            Debug.Log("2D ball fell through the tiles: " + (y < 0.0f));
            Application.Quit();
        }
    }

    // A second of falling: far below the row's bottom at y = 0 once nothing holds the ball.
    const int kFallFrames = 50;
}

// Looks at the stored row: each cell's tile is the loaded asset, whose collision outline is the grid
// cell.
public class Physics2DTileRunMap : MonoBehaviour
{
    const int kNoCollider = 0;
    const int kGridCollider = 2;
    static Tilemap s_Map;

    void Awake()
    {
        s_Map = GetComponent<Tilemap>();
        Debug.Log("Tile row: " + s_Map.size.x + " x " + s_Map.size.y);
        Tile first = s_Map.GetTile(new Vector3Int(-10, 0, 0)) as Tile;
        Tile last = s_Map.GetTile(new Vector3Int(9, 0, 0)) as Tile;
        Debug.Log("Stored tile: " + (first != null ? first.name + ", collider type " + first.colliderType : "none") +
            "; one asset for the row: " + (first != null && first == last));
    }

    public static void RemoveColliders()
    {
        Tile tile = ScriptableObject.CreateInstance<Tile>();
        tile.colliderType = kNoCollider;
        for (int x = -10; x < 10; ++x)
            s_Map.SetTile(new Vector3Int(x, 0, 0), tile);
    }
}

public class Physics2DTileRunBall : MonoBehaviour
{
    public static float lastY;
    int m_Frames;

    void Update()
    {
        lastY = transform.position.y;
        if (m_Frames++ % 25 == 0)
            Debug.Log("Ball2D y = " + lastY.ToString("F3"));
    }
}
