// Meshes submitted for the cameras to draw this frame: the argument checks a script meets before
// any renderer is made; each check logs lines compared with DrawSubmissionChecks.expected.
using System;
using TovanEngine;
using TovanEngine.Rendering;

public class DrawSubmissionChecks : MonoBehaviour
{
    static void Expect(string what, Action action)
    {
        try
        {
            action();
            Debug.Log(what + " succeeded");
        }
        catch (Exception e)
        {
            Debug.Log(what + " raised " + e.GetType().Name + (e is TovanException ? ": " + e.Message : ""));
        }
    }

    void Start()
    {
        Material material = ((Renderer)GetComponent("MeshRenderer")).material;
        Mesh mesh = new Mesh();
        Matrix4x4[] matrices = new Matrix4x4[500];
        Expect("instanced count 1000 of 500", () => Graphics.DrawMeshInstanced(mesh, 0, material, matrices, 1000, null, ShadowCastingMode.On, true, 0, null));
        Expect("instanced count -1", () => Graphics.DrawMeshInstanced(mesh, 0, material, matrices, -1, null, ShadowCastingMode.On, true, 0, null));
        Expect("instanced count 500 of 500", () => Graphics.DrawMeshInstanced(mesh, 0, material, matrices, 500, null, ShadowCastingMode.On, true, 0, null));
        Expect("instanced without matrices", () => Graphics.DrawMeshInstanced(mesh, 0, material, null, 0, null, ShadowCastingMode.On, true, 0, null));
        Matrix4x4 identity = new Matrix4x4();
        identity.m00 = identity.m11 = identity.m22 = identity.m33 = 1.0f;
        Expect("mesh at layer -3", () => Graphics.DrawMesh(mesh, identity, material, -3, null, 0, null, ShadowCastingMode.On, true, false));
        Expect("mesh without a mesh", () => Graphics.DrawMesh(null, identity, material, 0, null, 0, null, ShadowCastingMode.On, true, false));
        Expect("render target without colours", () => Graphics.SetRenderTarget(new RenderBuffer[0], new RenderBuffer()));
        Expect("render target with a bad depth", () => Graphics.SetRenderTarget(new RenderBuffer(), new RenderBuffer()));
        Expect("mesh without a material", () => Graphics.DrawMesh(mesh, identity, null, 0, null, 0, null, ShadowCastingMode.On, true, false));
    }
}
