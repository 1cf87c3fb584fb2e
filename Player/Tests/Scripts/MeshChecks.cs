// The Mesh script calls from a game's own script in the running player: a cube built channel by
// channel and read back, sub-mesh and buffer queries, blend-shape frames and the refusals; each
// check logs one line, compared with MeshChecks.expected. Then combining: CombineMeshes and the two
// static-batching halves (internal to the engine, reached here by reflection).
using System;
using System.Reflection;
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

    static Matrix4x4 ScaleAndMove(float sx, float tx)
    {
        Matrix4x4 m = new Matrix4x4();
        m.m00 = sx; m.m11 = 1; m.m22 = 1; m.m33 = 1; m.m03 = tx;
        return m;
    }

    static Mesh Quad(string name)
    {
        Mesh quad = new Mesh();
        quad.name = name;
        quad.vertices = new Vector3[] { V(0, 0, 0), V(1, 0, 0), V(1, 1, 0), V(0, 1, 0) };
        quad.triangles = new int[] { 0, 1, 2, 0, 2, 3 };
        return quad;
    }

    static void CombineChecks()
    {
        Mesh quad = Quad("Q");
        Mesh target = Quad("M");
        CombineInstance[] parts = new CombineInstance[2];
        parts[0].mesh = quad;
        parts[0].transform = ScaleAndMove(1, 0);
        parts[1].mesh = quad;
        parts[1].transform = ScaleAndMove(-1, 5);
        Debug.Log("instance mesh reads back " + (parts[1].mesh == quad));
        target.CombineMeshes(parts);
        Debug.Log("combined " + target.vertexCount + " vertices, triangles " + string.Join(",", target.triangles)
                  + ", vertex 5 x " + target.vertices[5].x);
        target.CombineMeshes(parts, false);
        Debug.Log("separate sub-meshes " + target.subMeshCount + ", second " + string.Join(",", target.GetTriangles(1)));

        parts[1].mesh = null;
        target.CombineMeshes(parts);
        Debug.Log("after a null instance " + target.vertexCount + " vertices");
        parts[1].mesh = target;
        target.CombineMeshes(parts);
        Debug.Log("after combining into an input " + target.vertexCount + " vertices");
    }

    static void StaticBatchingChecks()
    {
        Mesh quad = Quad("Q");
        Assembly engine = typeof(Mesh).Assembly;
        Type helper = engine.GetType("TovanEngine.StaticBatchingHelper");
        Type meshInstance = engine.GetType("TovanEngine.MeshSubsetCombineUtility+MeshInstance");
        Type subMeshInstance = engine.GetType("TovanEngine.MeshSubsetCombineUtility+SubMeshInstance");
        Array meshes = Array.CreateInstance(meshInstance, 2);
        Array subMeshes = Array.CreateInstance(subMeshInstance, 2);
        for (int i = 0; i < 2; ++i)
        {
            object record = Activator.CreateInstance(meshInstance);
            meshInstance.GetField("meshInstanceID").SetValue(record, quad.GetInstanceID());
            meshInstance.GetField("transform").SetValue(record, ScaleAndMove(1, 2 * i));
            meshes.SetValue(record, i);
            object subRecord = Activator.CreateInstance(subMeshInstance);
            subMeshInstance.GetField("meshInstanceID").SetValue(subRecord, quad.GetInstanceID());
            subMeshInstance.GetField("vertexOffset").SetValue(subRecord, 4 * i);
            subMeshInstance.GetField("transform").SetValue(subRecord, ScaleAndMove(1, 2 * i));
            subMeshes.SetValue(subRecord, i);
        }
        BindingFlags internalStatic = BindingFlags.NonPublic | BindingFlags.Static;
        Mesh batched = (Mesh)helper.GetMethod("InternalCombineVertices", internalStatic).Invoke(null, new object[] { meshes, "Batch" });
        Debug.Log("batched " + batched.name + ": " + batched.vertexCount + " vertices, readable " + batched.isReadable
                  + ", vertex 6 x " + batched.vertices[6].x);
        helper.GetMethod("InternalCombineIndices", internalStatic).Invoke(null, new object[] { subMeshes, batched });
        Debug.Log("batched sub-meshes " + batched.subMeshCount + ", second starts at " + batched.GetIndexStart(1)
                  + ", readable " + batched.isReadable);
    }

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
        foreach (string call in new[] { "vertexCount", "blendShapeCount", "AddBlendShapeFrame", "CombineMeshes" })
        {
            try
            {
                if (call == "vertexCount") Debug.Log("answered " + gone.vertexCount);
                else if (call == "blendShapeCount") Debug.Log("answered " + gone.blendShapeCount);
                else if (call == "CombineMeshes") gone.CombineMeshes(new CombineInstance[0]);
                else gone.AddBlendShapeFrame("A", 1, new Vector3[0], null, null);
                Debug.Log("a destroyed mesh answered " + call);
            }
            catch (NullReferenceException)
            {
                Debug.Log("a destroyed mesh raised NullReferenceException in " + call);
            }
        }

        CombineChecks();
        StaticBatchingChecks();

        cube.name = "M";
        cube.UploadMeshData(true);
        Debug.Log("isReadable after upload " + cube.isReadable + ", uv2 read " + cube.uv2.Length);
        Application.Quit();
    }
}
