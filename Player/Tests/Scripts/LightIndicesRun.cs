// The cull's light-index calls from a script render pipeline culling three point lights around one
// renderer: the light index map, its replacement, the per-object index count (every lamp reaches
// the renderer: three, two once the second is dropped) and the fill of a compute buffer, with the
// refusal of a missing buffer. Lines compared with LightIndicesRun.expected.
using TovanEngine;
using TovanEngine.Experimental.Rendering;
using TovanEngine.Rendering;

public class LightIndicesAsset : RenderPipelineAsset
{
    protected override IRenderPipeline InternalCreatePipeline() { return new LightIndicesPipeline(); }
}

public class LightIndicesPipeline : RenderPipeline
{
    public static bool logged;

    static string Join(int[] values)
    {
        string text = "";
        foreach (int value in values)
            text += (text.Length == 0 ? "" : " ") + value;
        return "[" + text + "]";
    }

    public override void Render(ScriptableRenderContext context, Camera[] cameras)
    {
        base.Render(context, cameras);
        foreach (Camera camera in cameras)
        {
            ScriptableCullingParameters parameters;
            if (logged || !CullResults.GetCullingParameters(camera, out parameters))
                continue;
            logged = true;
            CullResults cull = CullResults.Cull(ref parameters, context);
            Debug.Log("visible lights " + cull.visibleLights.Length + ", index map " + Join(cull.GetLightIndexMap()));
            int count = cull.GetLightIndicesCount();
            Debug.Log("light indices on the renderers: " + count);
            ComputeBuffer fits = new ComputeBuffer(count > 0 ? count : 1, 4);
            cull.FillLightIndices(fits);
            Debug.Log("a buffer of four bytes per index is filled without a message");
            fits.Release();
            cull.FillLightIndices(null);
            cull.SetLightIndexMap(new int[] { 0, -1, 1 });
            Debug.Log("after dropping the second light, index map " + Join(cull.GetLightIndexMap()) + ", indices " + cull.GetLightIndicesCount());
            context.Submit();
        }
    }
}

public class LightIndicesRun : MonoBehaviour
{
    void Start()
    {
        Camera camera = (Camera)GetComponent(typeof(Camera));
        camera.targetTexture = new RenderTexture(16, 16, 24);
        GameObject drawn = new GameObject("Drawn", typeof(MeshFilter), typeof(MeshRenderer));
        Mesh mesh = new Mesh();
        mesh.vertices = new Vector3[] { new Vector3(-1, -1, 5), new Vector3(1, -1, 5), new Vector3(1, 1, 5) };
        mesh.triangles = new int[] { 0, 1, 2 };
        ((MeshFilter)drawn.GetComponent(typeof(MeshFilter))).sharedMesh = mesh;
        for (int i = 0; i < 3; ++i)
        {
            GameObject lit = new GameObject("Point" + i, typeof(Light));
            Light light = (Light)lit.GetComponent(typeof(Light));
            light.type = LightType.Point;
            light.range = 20;
            lit.transform.position = new Vector3(i - 1, 0, 4);
        }
        System.Reflection.PropertyInfo asset = typeof(GraphicsSettings).GetProperty("INTERNAL_renderPipelineAsset",
            System.Reflection.BindingFlags.Static | System.Reflection.BindingFlags.NonPublic);
        asset.SetValue(null, ScriptableObject.CreateInstance(typeof(LightIndicesAsset)), null);
        camera.Render();
        asset.SetValue(null, null, null);
        Debug.Log("LightIndicesRun done");
        Application.Quit();
    }
}
