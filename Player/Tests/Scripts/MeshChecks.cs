// The Mesh script calls from a game's own script in the running player: a cube built channel by
// channel and read back, sub-mesh and buffer queries, blend-shape frames and the refusals; each
// check logs one line, compared with MeshChecks.expected.
using System;
using TovanEngine;

public class MeshChecks : MonoBehaviour
{
    static bool Same<T>(T[] a, T[] b)
    {
        if (a.Length != b.Length)
            return false;
        for (int i = 0; i < a.Length; ++i)
            if (!a[i].Equals(b[i]))
                return false;
        return true;
    }

    static void Expect(string what, Action action)
    {
        try
        {
            action();
            Debug.Log(what + " succeeded");
        }
        catch (ArgumentException e)
        {
            Debug.Log(what + " raised ArgumentException: " + e.Message);
        }
    }

    static Vector3 V(float x, float y, float z) { return new Vector3 { x = x, y = y, z = z }; }

    void Start()
    {
        Mesh cube = new Mesh();
        Vector3[] corners = new Vector3[8];
        Vector2[] uvs = new Vector2[8];
        Vector3[] uvs3 = new Vector3[8];
        Color32[] colors = new Color32[8];
        for (int i = 0; i < 8; ++i)
        {
            corners[i] = V(i & 1, (i >> 1) & 1, (i >> 2) & 1);
            uvs[i] = new Vector2 { x = i * 0.125f, y = 1 - i * 0.125f };
            uvs3[i] = V(i, 2 * i, 3 * i);
            colors[i] = new Color32 { r = (byte)(i * 30), g = 7, b = (byte)(255 - i), a = 200 };
        }
        int[] triangles = { 0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4, 2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5 };
        cube.vertices = corners;
        cube.triangles = triangles;
        cube.uv = uvs;
        cube.colors32 = colors;
        cube.SetUVs(1, uvs3);
        Vector3[] uvs3Back = new Vector3[8];
        cube.GetUVs(1, uvs3Back);
        Debug.Log("vertexCount " + cube.vertexCount + " subMeshCount " + cube.subMeshCount);
        Debug.Log("read back equal: vertices " + Same(cube.vertices, corners) + ", triangles " + Same(cube.triangles, triangles)
                  + ", uv " + Same(cube.uv, uvs) + ", colors32 " + Same(cube.colors32, colors) + ", uv2 as Vector3 " + Same(uvs3Back, uvs3));

        cube.subMeshCount = -1;
        Debug.Log("subMeshCount after -1: " + cube.subMeshCount);

        Expect("GetVertices into a shorter array", () => cube.GetVertices(new Vector3[7]));
        Expect("SetVertices with a count past the array", () => cube.SetVertices(new Vector3[4], 5));
        Debug.Log("vertexCount after the refusals " + cube.vertexCount);

        cube.subMeshCount = 2;
        cube.SetTriangles(new int[] { 0, 1, 2 }, 1);
        Debug.Log("sub-mesh 1 starts at " + cube.GetIndexStart(1) + " with " + cube.GetIndexCount(1) + " indices");
        Expect("GetIndexStart(5)", () => cube.GetIndexStart(5));
        Expect("GetIndexCount(-1)", () => cube.GetIndexCount(-1));

        Mesh single = new Mesh();
        single.vertices = corners;
        single.triangles = triangles;
        Debug.Log("vertexBufferCount " + single.vertexBufferCount);
        Expect("GetNativeVertexBufferPtr(1)", () => single.GetNativeVertexBufferPtr(1));

        Vector3[] deltas = new Vector3[8];
        deltas[3] = V(0, 1, 0);
        Expect("frame A at 50", () => cube.AddBlendShapeFrame("A", 50, deltas, null, null));
        Expect("frame A at 100", () => cube.AddBlendShapeFrame("A", 100, deltas, null, null));
        Expect("frame A again at 100", () => cube.AddBlendShapeFrame("A", 100, deltas, null, null));
        Expect("frame B", () => cube.AddBlendShapeFrame("B", 100, deltas, null, null));
        Expect("frame A after B", () => cube.AddBlendShapeFrame("A", 200, deltas, null, null));
        Expect("frame with short deltas", () => cube.AddBlendShapeFrame("C", 1, new Vector3[2], null, null));
        Vector3[] frameOut = new Vector3[8];
        cube.GetBlendShapeFrameVertices(0, 1, frameOut, null, null);
        Debug.Log("blend shapes " + cube.blendShapeCount + ": " + cube.GetBlendShapeName(0) + " with " + cube.GetBlendShapeFrameCount(0)
                  + " frames, last weight " + cube.GetBlendShapeFrameWeight(0, 1) + ", index of B " + cube.GetBlendShapeIndex("B")
                  + ", delta 3 y " + frameOut[3].y);
        Expect("frame count of shape 2", () => cube.GetBlendShapeFrameCount(2));
        Expect("weight of frame 2", () => cube.GetBlendShapeFrameWeight(0, 2));

        Debug.Log("index of a null name " + cube.GetBlendShapeIndex(null));

        Mesh gone = new Mesh();
        DestroyImmediate(gone);
        foreach (string call in new[] { "vertexCount", "blendShapeCount", "AddBlendShapeFrame" })
        {
            try
            {
                if (call == "vertexCount") Debug.Log("answered " + gone.vertexCount);
                else if (call == "blendShapeCount") Debug.Log("answered " + gone.blendShapeCount);
                else gone.AddBlendShapeFrame("A", 1, new Vector3[0], null, null);
                Debug.Log("a destroyed mesh answered " + call);
            }
            catch (NullReferenceException)
            {
                Debug.Log("a destroyed mesh raised NullReferenceException in " + call);
            }
        }

        cube.UploadMeshData(true);
        Debug.Log("isReadable after upload " + cube.isReadable + ", uv2 read " + cube.uv2.Length);
        Application.Quit();
    }
}
