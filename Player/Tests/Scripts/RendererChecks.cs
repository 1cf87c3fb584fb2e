// The renderer, mesh filter and material property block script calls, run on a root that carries
// a MeshFilter and a MeshRenderer: each check logs one line, compared with RendererChecks.expected.
using System;
using System.Globalization;
using System.Reflection;
using TovanEngine;

public class RendererChecks : MonoBehaviour
{
    const int kSpeed = 1001, kTint = 1002, kWorld = 1003, kNever = 1004;

    static string Text(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }
    static string Text(Vector4 v) { return "(" + Text(v.x) + ", " + Text(v.y) + ", " + Text(v.z) + ", " + Text(v.w) + ")"; }
    static string Text(Vector3 v) { return "(" + Text(v.x) + ", " + Text(v.y) + ", " + Text(v.z) + ")"; }
    static string Text(Matrix4x4 m)
    {
        return Text(new Vector4 { x = m.m00, y = m.m10, z = m.m20, w = m.m30 }) + Text(new Vector4 { x = m.m01, y = m.m11, z = m.m21, w = m.m31 })
               + Text(new Vector4 { x = m.m02, y = m.m12, z = m.m22, w = m.m32 }) + Text(new Vector4 { x = m.m03, y = m.m13, z = m.m23, w = m.m33 });
    }

    static void Expect(string what, Action action)
    {
        try
        {
            action();
            Debug.Log(what + " succeeded");
        }
        catch (Exception e)
        {
            Debug.Log(what + " raised " + e.GetType().Name + ": " + e.Message);
        }
    }

    void Start()
    {
        Renderer renderer = (Renderer)GetComponent("MeshRenderer");
        MeshFilter filter = (MeshFilter)GetComponent("MeshFilter");
        PropertyBlocks(renderer);
        Materials(renderer);
        Fields(renderer);
        Filter(filter);
        DestroyImmediate(renderer);
        Expect("sortingOrder of a destroyed renderer", () => { int order = renderer.sortingOrder; });
        Expect("SetPropertyBlock on a destroyed renderer", () => renderer.SetPropertyBlock(null));
        Debug.Log("RendererChecks done");
        Application.Quit();
    }

    static void PropertyBlocks(Renderer renderer)
    {
        MaterialPropertyBlock block = new MaterialPropertyBlock();
        Debug.Log("new block empty " + block.isEmpty);
        block.SetFloat(kSpeed, 2.5f);
        Debug.Log("after SetFloat empty " + block.isEmpty + ", reads " + Text(block.GetFloat(kSpeed)));
        block.Clear();
        Debug.Log("after Clear empty " + block.isEmpty + ", reads " + Text(block.GetFloat(kSpeed)));
        Debug.Log("unset reads " + Text(block.GetFloat(kNever)) + " " + Text(block.GetVector(kNever)) + " " + Text(block.GetMatrix(kNever)));
        block.SetColor(kTint, new Color { r = 0.5f, g = 0.5f, b = 0.5f, a = 0.5f });
        Debug.Log("colour 0.5 reads " + Text(block.GetVector(kTint)));
        Matrix4x4 world = new Matrix4x4 { m00 = 2, m11 = 3, m22 = 4, m33 = 1, m03 = 7 };
        block.SetMatrix(kWorld, world);
        Debug.Log("matrix reads " + Text(block.GetMatrix(kWorld)));

        // The renderer keeps its own copy: later changes to the block do not reach it.
        block.SetFloat(kSpeed, 2.5f);
        renderer.SetPropertyBlock(block);
        block.SetFloat(kSpeed, 9);
        MaterialPropertyBlock read = new MaterialPropertyBlock();
        renderer.GetPropertyBlock(read);
        Debug.Log("renderer's block: speed " + Text(read.GetFloat(kSpeed)) + ", tint " + Text(read.GetVector(kTint)));
        renderer.SetPropertyBlock(null);
        read.SetFloat(kSpeed, 1);
        renderer.GetPropertyBlock(read);
        Debug.Log("after a null block the read block is empty " + read.isEmpty);
        Expect("GetPropertyBlock(null)", () => renderer.GetPropertyBlock(null));

        block.Dispose();
        Expect("SetFloat after Dispose", () => block.SetFloat(kSpeed, 1));
        Expect("isEmpty after Dispose", () => { bool empty = block.isEmpty; });
        Expect("GetPropertyBlock into a disposed block", () => renderer.GetPropertyBlock(block));
        // What the finalizer does after Dispose: a second release finds nothing to free.
        Expect("Dispose again", () => block.Dispose());
        block = null;
        GC.Collect();
        GC.WaitForPendingFinalizers();
    }

    static void Materials(Renderer renderer)
    {
        Material first = renderer.material;
        Debug.Log("material read twice is the same instance " + ReferenceEquals(first, renderer.material) + ", not null " + (first != null));
        renderer.sharedMaterials = new Material[] { null, first, first };
        renderer.sharedMaterial = first;
        Material[] shared = renderer.sharedMaterials;
        Debug.Log("sharedMaterial on three slots: " + shared.Length + " slots, first set " + (shared[0] == first) + ", others kept "
                  + (shared[1] == first && shared[2] == first));
        renderer.materials = new Material[0];
        Debug.Log("empty materials: sharedMaterials " + renderer.sharedMaterials.Length + ", sharedMaterial null " + (renderer.sharedMaterial == null));
        Expect("materials = null", () => renderer.materials = null);
        Expect("sharedMaterials = null", () => renderer.sharedMaterials = null);
        renderer.sharedMaterial = first;
        Debug.Log("sharedMaterial on no slots gives " + renderer.sharedMaterials.Length + " slot");
    }

    // Static batching sets this on the renderers it combines; scripts have no public way to it.
    static void SetStaticBatchInfo(Renderer renderer, int firstSubMesh, int subMeshCount)
    {
        MethodInfo method = typeof(Renderer).GetMethod("SetStaticBatchInfo", BindingFlags.Instance | BindingFlags.NonPublic);
        method.Invoke(renderer, new object[] { firstSubMesh, subMeshCount });
    }

    static void Fields(Renderer renderer)
    {
        renderer.lightmapIndex = 65535;
        Debug.Log("lightmapIndex 65535 reads " + renderer.lightmapIndex);
        renderer.lightmapIndex = 3;
        renderer.lightmapIndex = -2;
        Debug.Log("lightmapIndex -2 reads " + renderer.lightmapIndex);
        renderer.sortingOrder = 40000;
        Debug.Log("sortingOrder 40000 reads " + renderer.sortingOrder);
        renderer.reflectionProbeUsage = (TovanEngine.Rendering.ReflectionProbeUsage)5;
        Debug.Log("reflectionProbeUsage 5 reads " + (int)renderer.reflectionProbeUsage);
        renderer.receiveShadows = false;
        renderer.lightProbeUsage = TovanEngine.Rendering.LightProbeUsage.UseProxyVolume;
        Debug.Log("receiveShadows " + renderer.receiveShadows + ", lightProbeUsage " + renderer.lightProbeUsage + ", reflectionProbeUsage " + renderer.reflectionProbeUsage);
        renderer.probeAnchor = renderer.transform;
        Debug.Log("probeAnchor is own transform " + (renderer.probeAnchor == renderer.transform));
        renderer.probeAnchor = null;
        Debug.Log("probeAnchor cleared " + (renderer.probeAnchor == null));
        SetStaticBatchInfo(renderer, 0, 1);
        Debug.Log("isPartOfStaticBatch " + renderer.isPartOfStaticBatch);
        renderer.lightmapScaleOffset = new Vector4 { x = 0.5f, y = 0.25f, z = 0.125f, w = 1 };
        Debug.Log("lightmapScaleOffset reads " + Text(renderer.lightmapScaleOffset));
        SetStaticBatchInfo(renderer, 0, 0);

        var probes = new System.Collections.Generic.List<TovanEngine.Rendering.ReflectionProbeBlendInfo>();
        probes.Add(new TovanEngine.Rendering.ReflectionProbeBlendInfo());
        renderer.GetClosestReflectionProbes(probes);
        Debug.Log("closest reflection probes " + probes.Count + ", sortingLayerName '" + renderer.sortingLayerName + "'");
        Expect("UpdateGIMaterials without realtime GI on a null renderer", () => RendererExtensions.UpdateGIMaterials(null));
    }

    static void Filter(MeshFilter filter)
    {
        Mesh shared = new Mesh();
        shared.vertices = new Vector3[3];
        filter.sharedMesh = shared;
        Debug.Log("sharedMesh reads back " + (filter.sharedMesh == shared));
        Renderer renderer = (Renderer)filter.GetComponent(typeof(Renderer));
        Debug.Log("bounds of a point mesh: centre " + Text(renderer.bounds.center) + ", extents " + Text(renderer.bounds.extents));
        Mesh box = new Mesh();
        box.vertices = new Vector3[] { new Vector3(-1, -2, -3), new Vector3(1, 2, 3), new Vector3(1, 0, 0) };
        filter.sharedMesh = box;
        Debug.Log("bounds of a box mesh: centre " + Text(renderer.bounds.center) + ", extents " + Text(renderer.bounds.extents));
        Mesh own = filter.mesh;
        Debug.Log("mesh is the filter's own copy " + (own != null && own != shared) + ", kept " + (filter.mesh == own) + ", vertices " + own.vertexCount);
        filter.sharedMesh = null;
        Debug.Log("sharedMesh null " + (filter.sharedMesh == null));
        Debug.Log("bounds without a mesh: centre " + Text(renderer.bounds.center) + ", extents " + Text(renderer.bounds.extents));
        MeshRenderer meshRenderer = (MeshRenderer)filter.GetComponent("MeshRenderer");
        meshRenderer.additionalVertexStreams = shared;
        Debug.Log("additionalVertexStreams reads back " + (meshRenderer.additionalVertexStreams == shared));
    }
}
