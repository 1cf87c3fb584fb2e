// A 16 x 16 cloth on a skinned renderer in front of the camera, built by the script as a new user
// would and pinned along its top edge through its coefficients. The script tries the coefficient
// and collider calls' refusals and the float forms of the switches, lets the cloth hang for 60
// frames and checks it against the pinning and the sheet's size; then a destroyed cloth still
// answers selfCollision. ClothRun.expected holds the lines.
using System;
using System.Reflection;
using TovanEngine;

public class ClothRun : MonoBehaviour
{
    const int kSide = 16;
    const float kSpacing = 0.1f;
    const int kHangFrames = 60;
    int m_Frames;
    Cloth m_Cloth;

    static Material Colored()
    {
        Shader colored = (Shader)typeof(Shader).GetMethod("FindBuiltin", BindingFlags.Static | BindingFlags.NonPublic).Invoke(null, new object[] { "Internal-Colored.shader" });
        return new Material(colored);
    }

    // Flat and level: row 0 along x at z = 0, the rows going away from the camera. It can only get
    // below its pinned edge by falling.
    static Mesh Sheet()
    {
        Vector3[] positions = new Vector3[kSide * kSide];
        Vector3[] normals = new Vector3[kSide * kSide];
        for (int r = 0; r < kSide; ++r)
            for (int c = 0; c < kSide; ++c)
            {
                positions[r * kSide + c] = new Vector3(c * kSpacing - 0.75f, 0.0f, r * kSpacing);
                normals[r * kSide + c] = new Vector3(0, 1, 0);
            }
        int[] triangles = new int[(kSide - 1) * (kSide - 1) * 6];
        int t = 0;
        for (int r = 0; r + 1 < kSide; ++r)
            for (int c = 0; c + 1 < kSide; ++c)
            {
                int a = r * kSide + c, b = a + 1, d = a + kSide, e = d + 1;
                triangles[t++] = a; triangles[t++] = b; triangles[t++] = d;
                triangles[t++] = b; triangles[t++] = e; triangles[t++] = d;
            }
        Mesh mesh = new Mesh();
        mesh.vertices = positions;
        mesh.normals = normals;
        mesh.triangles = triangles;
        mesh.RecalculateBounds();
        return mesh;
    }

    void Awake()
    {
        Time.captureFramerate = 50;
    }

    void Start()
    {
        GameObject sheet = new GameObject("Sheet");
        sheet.transform.position = new Vector3(0.0f, 0.7f, 4.0f);
        SkinnedMeshRenderer renderer = sheet.AddComponent<SkinnedMeshRenderer>();
        renderer.sharedMesh = Sheet();
        renderer.sharedMaterial = Colored();
        m_Cloth = sheet.AddComponent<Cloth>();

        ClothSkinningCoefficient[] coefficients = m_Cloth.coefficients;
        Debug.Log("cloth run: " + coefficients.Length + " coefficients, " + m_Cloth.vertices.Length + " particles, first max distance " +
                  (coefficients[0].maxDistance == float.MaxValue ? "unconstrained" : coefficients[0].maxDistance.ToString()));
        m_Cloth.coefficients = new ClothSkinningCoefficient[coefficients.Length - 1];
        Debug.Log("cloth run: after a short array the first max distance is " +
                  (m_Cloth.coefficients[0].maxDistance == float.MaxValue ? "unconstrained" : "changed"));
        for (int c = 0; c < kSide; ++c)
            coefficients[c].maxDistance = 0.0f;
        m_Cloth.coefficients = coefficients;

        try
        {
            m_Cloth.capsuleColliders = null;
            Debug.Log("cloth run: a null capsule array was taken");
        }
        catch (NullReferenceException e)
        {
            Debug.Log("cloth run: NullReferenceException " + e.Message);
        }
        Debug.Log("cloth run: useContinuousCollision " + m_Cloth.useContinuousCollision);
        m_Cloth.useContinuousCollision = 0.0f;
        bool off = m_Cloth.enableContinuousCollision;
        m_Cloth.useContinuousCollision = 0.5f;
        Debug.Log("cloth run: continuous collision off " + !off + ", then on " + m_Cloth.enableContinuousCollision);
    }

    void Update()
    {
        ++m_Frames;
        if (m_Frames == kHangFrames)
        {
            Vector3[] particles = m_Cloth.vertices;
            float lowest = float.MaxValue;
            bool pinnedInPlace = true;
            foreach (Vector3 p in particles)
                lowest = Math.Min(lowest, p.y);
            for (int c = 0; c < kSide; ++c)
                pinnedInPlace = pinnedInPlace && particles[c].y == 0.0f && particles[c].x == c * kSpacing - 0.75f && particles[c].z == 0.0f;
            // Below the level it started at, and no lower than the sheet is long (with 5% of stretch).
            float length = (kSide - 1) * kSpacing;
            Debug.Log("cloth run: pinned edge in place " + pinnedInPlace + ", lowest vertex below the pinned edge " + (lowest < 0.0f) +
                      ", within the sheet's length " + (lowest >= -length * 1.05f));
            Destroy(m_Cloth);
        }
        else if (m_Frames == kHangFrames + 1)
        {
            Debug.Log("cloth run: a destroyed cloth's selfCollision is " + m_Cloth.selfCollision);
            try
            {
                float threshold = m_Cloth.sleepThreshold;
                Debug.Log("cloth run: a destroyed cloth answered " + threshold);
            }
            catch (NullReferenceException)
            {
                Debug.Log("cloth run: a destroyed cloth's sleepThreshold raised NullReferenceException");
            }
            Application.Quit();
        }
    }
}
