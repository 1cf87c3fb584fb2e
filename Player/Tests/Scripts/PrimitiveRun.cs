// Primitives made from a script: each gets its built-in mesh and the default material, and one
// render of the camera into a target shows each where its perspective projection puts it, in the
// default material's colour, with the background around it. No "Standard" shader is in the game,
// so the default material is the error shader's, which draws an unlit (1, 0, 1). Lines compared
// with PrimitiveRun.expected; measured and projected edges are logged beside the verdicts.
using System;
using TovanEngine;

public class PrimitiveRun : MonoBehaviour
{
    const int kSize = 128;
    // A pixel edge may fall on either side of a projected edge; the meshes' flat facets lie
    // inside the round shapes by far less than a pixel at this distance.
    const float kEdgeTolerance = 1.0f;
    // How far beyond its projection a shape's row is read: less than the gaps between the shapes.
    const int kMargin = 5;
    Camera m_Camera;
    Texture2D m_Frame;
    float m_TanHalfFov;

    struct Shape
    {
        public PrimitiveType type;
        public Vector3 position;
        // Horizontal extent in the plane y = position.y, as points (y unused) whose projections bound it.
        public Vector3[] outline;
    }

    static Vector3[] Circle(Vector3 c, float radius)
    {
        // The tangent points seen from the origin in the horizontal plane.
        float d = (float)Math.Sqrt(c.x * c.x + c.z * c.z);
        double toward = Math.Atan2(c.x, c.z);
        double spread = Math.Asin(radius / d);
        Vector3[] points = new Vector3[2];
        for (int i = 0; i < 2; ++i)
        {
            double a = toward + (i == 0 ? -spread : spread);
            float t = (float)Math.Sqrt(d * d - radius * radius);
            points[i] = new Vector3((float)(t * Math.Sin(a)), 0, (float)(t * Math.Cos(a)));
        }
        return points;
    }

    static Vector3[] Box(Vector3 c, float halfX, float halfZ)
    {
        return new Vector3[] { new Vector3(c.x - halfX, 0, c.z - halfZ), new Vector3(c.x + halfX, 0, c.z - halfZ), new Vector3(c.x - halfX, 0, c.z + halfZ), new Vector3(c.x + halfX, 0, c.z + halfZ) };
    }

    // Pixel coordinate (continuous, 0 at the left edge) of a point in the camera's space.
    float ScreenX(float x, float z) { return (x / z / m_TanHalfFov * 0.5f + 0.5f) * kSize; }
    float ScreenY(float y, float z) { return (y / z / m_TanHalfFov * 0.5f + 0.5f) * kSize; }

    static bool IsMaterialColour(Color c) { return c.r > 0.99f && c.g < 0.01f && c.b > 0.99f; }
    static bool IsBackground(Color c) { return c.r < 0.01f && c.g < 0.01f && c.b > 0.99f; }

    void Start()
    {
        m_Camera = (Camera)GetComponent(typeof(Camera));
        m_TanHalfFov = PrimitiveFrame.Aim(m_Camera, new Color(0, 0, 1, 1), kSize);

        Shape[] shapes = {
            new Shape { type = PrimitiveType.Cube, position = new Vector3(-1.7f, 0, 6) },
            new Shape { type = PrimitiveType.Sphere, position = new Vector3(0, 0, 6) },
            new Shape { type = PrimitiveType.Cylinder, position = new Vector3(1.7f, 0, 6) },
            new Shape { type = PrimitiveType.Quad, position = new Vector3(0, 1.9f, 6) },
            new Shape { type = PrimitiveType.Capsule, position = new Vector3(0, -2.4f, 8) },
        };
        shapes[0].outline = Box(shapes[0].position, 0.5f, 0.5f);
        shapes[1].outline = Circle(shapes[1].position, 0.5f);
        shapes[2].outline = Circle(shapes[2].position, 0.5f);
        shapes[3].outline = Box(shapes[3].position, 0.5f, 0.0f);
        shapes[4].outline = Circle(shapes[4].position, 0.5f);
        foreach (Shape shape in shapes)
        {
            GameObject primitive = GameObject.CreatePrimitive(shape.type);
            primitive.transform.position = shape.position;
            Mesh mesh = ((MeshFilter)primitive.GetComponent(typeof(MeshFilter))).sharedMesh;
            Material material = ((Renderer)primitive.GetComponent(typeof(Renderer))).sharedMaterial;
            Debug.Log(primitive.name + ": mesh " + (mesh == null ? "none" : mesh.name + " of " + mesh.vertexCount + " vertices and " + mesh.GetIndexCount(0) + " indices")
                      + ", material " + (material == null ? "none" : "of shader " + material.shader.name));
        }

        m_Frame = PrimitiveFrame.Render(m_Camera, kSize);
        foreach (Shape shape in shapes)
            CheckRow(shape);
        Application.Quit();
    }

    // Along the pixel row through the shape's centre: the pixels between the projected left and
    // right edges are the material's colour, those beyond them (up to the margin) the background.
    void CheckRow(Shape shape)
    {
        float left = float.MaxValue, right = float.MinValue;
        foreach (Vector3 p in shape.outline)
        {
            left = Math.Min(left, ScreenX(p.x, p.z));
            right = Math.Max(right, ScreenX(p.x, p.z));
        }
        int row = (int)Math.Floor(ScreenY(shape.position.y, shape.position.z));
        int wrong = 0, covered = 0;
        int firstCovered = -1, lastCovered = -1;
        int from = Math.Max(0, (int)Math.Floor(left) - kMargin), to = Math.Min(kSize - 1, (int)Math.Ceiling(right) + kMargin);
        for (int x = from; x <= to; ++x)
        {
            float centre = x + 0.5f;
            Color c = m_Frame.GetPixel(x, row);
            if (IsMaterialColour(c))
            {
                ++covered;
                if (firstCovered < 0)
                    firstCovered = x;
                lastCovered = x;
            }
            bool inside = centre > left + kEdgeTolerance && centre < right - kEdgeTolerance;
            bool outside = centre < left - kEdgeTolerance || centre > right + kEdgeTolerance;
            if ((inside && !IsMaterialColour(c)) || (outside && !IsBackground(c)))
                ++wrong;
        }
        string name = shape.type.ToString();
        Debug.Log(name + " row " + row + ": covered pixels " + firstCovered + " to " + lastCovered + ", projection " + left.ToString("F2") + " to " + right.ToString("F2"));
        Debug.Log(name + ": " + (wrong == 0 && covered > 0 ? "the default material's colour over its projection, the background beyond it" : wrong + " pixels disagree with the projection"));
    }
}
