// A terrain collider met from a script as a new user would: Terrain.CreateTerrainGameObject over a
// 33 x 33 heightmap of size (64, 20, 64) that ramps up along x to a plateau at half height. A
// downward ray over the ramp hits the sample's height and reports its place across the terrain as
// the texture coordinate; a sphere dropped on the plateau comes to rest on it. Then the collider
// loses its data (rays pass) and is destroyed (both of its calls raise NullReferenceException).
// TerrainColliderRun.expected holds the lines.
using System;
using TovanEngine;

public class TerrainColliderRun : MonoBehaviour
{
    const int kResolution = 33;
    const float kSize = 64.0f;
    const float kHeight = 20.0f;
    const float kRadius = 0.5f;
    // Five seconds of fixed steps: far longer than the drop and the settling take.
    const int kGiveUpSteps = 250;

    TerrainCollider m_Collider;
    Terrain m_Terrain;
    Rigidbody m_Ball;
    int m_Steps;
    int m_RestingSteps;
    int m_StageFrames = -1;

    // Rises along the columns up to the middle one, flat beyond it.
    static float Ramp(int column) { return Math.Min(column, kResolution / 2) / (float)(kResolution - 1); }

    static string Try(Action action)
    {
        try
        {
            action();
            return "no exception";
        }
        catch (Exception e)
        {
            return e.GetType().Name;
        }
    }

    void Start()
    {
        TerrainData data = new TerrainData();
        data.heightmapResolution = kResolution;
        data.size = new Vector3(kSize, kHeight, kSize);
        float[,] heights = new float[kResolution, kResolution];
        for (int z = 0; z < kResolution; ++z)
            for (int x = 0; x < kResolution; ++x)
                heights[z, x] = Ramp(x);
        data.SetHeights(0, 0, heights);

        GameObject made = Terrain.CreateTerrainGameObject(data);
        m_Terrain = made.GetComponent<Terrain>();
        m_Collider = made.GetComponent<TerrainCollider>();
        Debug.Log("terrain collider run: the new terrain has a collider " + (m_Collider != null) + " bound to its data " + (m_Collider.terrainData == data));

        GameObject ball = new GameObject("Ball");
        ball.transform.position = new Vector3(48.0f, 14.0f, 32.0f);
        ball.AddComponent<SphereCollider>().radius = kRadius;
        m_Ball = ball.AddComponent<Rigidbody>();
    }

    void FixedUpdate()
    {
        if (m_StageFrames >= 0)
            return;
        ++m_Steps;
        Vector3 position = m_Ball.transform.position;
        float ground = m_Terrain.SampleHeight(position) + m_Terrain.GetPosition().y;
        Vector3 v = m_Ball.velocity;
        bool still = v.x * v.x + v.y * v.y + v.z * v.z < 1e-4f;
        m_RestingSteps = still ? m_RestingSteps + 1 : 0;
        if (m_RestingSteps == 10 || m_Steps == kGiveUpSteps)
        {
            float gap = position.y - kRadius - ground;
            Debug.Log("terrain collider run: the sphere rests within 0.05 of the sampled height " + (m_RestingSteps == 10 && Math.Abs(gap) <= 0.05f));
            if (m_RestingSteps == 10 && Math.Abs(gap) <= 0.05f)
                Debug.Log("LANDED");
            m_StageFrames = 0;
        }
    }

    void Update()
    {
        if (m_StageFrames < 0)
            return;
        ++m_StageFrames;
        if (m_StageFrames == 1)
        {
            // Sample column 8 sits at x 16; z 48 is three quarters across.
            RaycastHit hit;
            bool hitRamp = Physics.Raycast(new Vector3(16.0f, 30.0f, 48.0f), new Vector3(0.0f, -1.0f, 0.0f), out hit);
            Debug.Log("terrain collider run: a ray over the ramp hits the terrain " + (hitRamp && hit.collider == m_Collider) +
                      " at the sample's height " + (Math.Abs(hit.point.y - Ramp(8) * kHeight) <= 1e-3f) +
                      ", texture coordinate " + hit.textureCoord.x.ToString("0.00") + " " + hit.textureCoord.y.ToString("0.00"));

            m_Collider.terrainData = null;
            bool passes = !Physics.Raycast(new Vector3(16.0f, 30.0f, 48.0f), new Vector3(0.0f, -1.0f, 0.0f), out hit);
            Debug.Log("terrain collider run: without data the collider reads " + (m_Collider.terrainData == null ? "null" : "data") + " and rays pass " + passes);
            Destroy(m_Collider);
        }
        else if (m_StageFrames == 2)
        {
            Debug.Log("terrain collider run: a destroyed collider's terrainData get " + Try(() => { TerrainData d = m_Collider.terrainData; }) +
                      ", set " + Try(() => { m_Collider.terrainData = null; }));
            Application.Quit();
        }
    }
}
