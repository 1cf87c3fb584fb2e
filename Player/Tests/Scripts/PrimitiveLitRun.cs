// Primitives made from a script in a game that has a "Standard" shader: their default material is
// made from it, and it lights them as texel x (light colour x intensity x max(0, n . towards the
// light) + ambient), the texel white. A directional light tilted down by 30 degrees and a flat
// ambient colour; the cube's front and side faces and points across the sphere are compared with
// that formula, the normal at each pixel taken from its ray's hit on the exact shape. Lines
// compared with PrimitiveLitRun.expected.
using System;
using TovanEngine;

public class PrimitiveLitRun : MonoBehaviour
{
    const int kSize = 128;
    // The sphere's facets bend its interpolated normals a little from the exact shape's.
    const int kTolerance = 2;
    static readonly Color kLightColor = new Color(0.6f, 0.45f, 0.3f, 1.0f);
    static readonly Color kAmbient = new Color(0.2f, 0.2f, 0.2f, 1.0f);
    static readonly Vector3 kTowardsLight = new Vector3(0, 0.5f, -0.8660254f);
    Camera m_Camera;
    Texture2D m_Frame;
    float m_TanHalfFov;

    static int Byte(float value) { return (int)Math.Round(Math.Min(1.0f, value) * 255.0f); }

    static float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

    // The ray from the camera at the origin through the centre of pixel (x, y), unit length.
    Vector3 Ray(int x, int y)
    {
        float dx = ((x + 0.5f) / kSize * 2 - 1) * m_TanHalfFov, dy = ((y + 0.5f) / kSize * 2 - 1) * m_TanHalfFov;
        float length = (float)Math.Sqrt(dx * dx + dy * dy + 1);
        return new Vector3(dx / length, dy / length, 1 / length);
    }

    // The outward normal where the pixel's ray first meets the sphere; false when it misses.
    bool SphereNormal(int x, int y, Vector3 centre, float radius, out Vector3 normal)
    {
        Vector3 d = Ray(x, y);
        float along = Dot(d, centre), square = along * along - Dot(centre, centre) + radius * radius;
        normal = new Vector3(0, 0, 0);
        if (square < 0)
            return false;
        float t = along - (float)Math.Sqrt(square);
        normal = new Vector3((d.x * t - centre.x) / radius, (d.y * t - centre.y) / radius, (d.z * t - centre.z) / radius);
        return true;
    }

    // Logs whether the pixel shows the formula's colour for that normal.
    bool Check(string what, int x, int y, Vector3 normal)
    {
        float facing = Math.Max(0, Dot(normal, kTowardsLight));
        int r = Byte(kLightColor.r * facing + kAmbient.r), g = Byte(kLightColor.g * facing + kAmbient.g), b = Byte(kLightColor.b * facing + kAmbient.b);
        Color c = m_Frame.GetPixel(x, y);
        bool near = Math.Abs(Byte(c.r) - r) <= kTolerance && Math.Abs(Byte(c.g) - g) <= kTolerance && Math.Abs(Byte(c.b) - b) <= kTolerance;
        Debug.Log(what + " at " + x + " " + y + ": " + Byte(c.r) + " " + Byte(c.g) + " " + Byte(c.b) + ", by the formula " + r + " " + g + " " + b);
        return near;
    }

    void Start()
    {
        m_Camera = (Camera)GetComponent(typeof(Camera));
        m_TanHalfFov = PrimitiveFrame.Aim(m_Camera, new Color(0, 0, 0, 1), kSize);
        PrimitiveFrame.LightScene(kAmbient, kLightColor);

        GameObject cube = GameObject.CreatePrimitive(PrimitiveType.Cube);
        cube.transform.position = new Vector3(-1.2f, 0, 5);
        Vector3 sphereCentre = new Vector3(1.2f, 0, 5);
        GameObject sphere = GameObject.CreatePrimitive(PrimitiveType.Sphere);
        sphere.transform.position = sphereCentre;
        foreach (GameObject primitive in new GameObject[] { cube, sphere })
        {
            Material material = ((Renderer)primitive.GetComponent(typeof(Renderer))).sharedMaterial;
            Debug.Log(primitive.name + ": material of shader " + (material == null ? "none" : material.shader.name));
        }

        m_Frame = PrimitiveFrame.Render(m_Camera, kSize);

        // The front face spans pixels 22 to 46 of the middle rows, the +x face 47 to 49.
        bool cubeLit = Check("cube front", 34, 64, new Vector3(0, 0, -1)) & Check("cube front", 28, 70, new Vector3(0, 0, -1))
                       & Check("cube side", 48, 64, new Vector3(1, 0, 0));
        Debug.Log("Cube: lit by the formula " + cubeLit);
        bool sphereLit = true;
        int centreX = (int)Math.Floor((sphereCentre.x / sphereCentre.z / m_TanHalfFov * 0.5f + 0.5f) * kSize);
        foreach (int[] offset in new int[][] { new int[] { 0, 0 }, new int[] { -6, 0 }, new int[] { 6, 0 }, new int[] { 0, 6 }, new int[] { 0, -6 }, new int[] { 4, 4 } })
        {
            int x = centreX + offset[0], y = kSize / 2 + offset[1];
            Vector3 normal;
            if (!SphereNormal(x, y, sphereCentre, 0.5f, out normal))
                sphereLit = false;
            else
                sphereLit &= Check("sphere", x, y, normal);
        }
        Debug.Log("Sphere: lit by the formula " + sphereLit);
        Application.Quit();
    }
}
