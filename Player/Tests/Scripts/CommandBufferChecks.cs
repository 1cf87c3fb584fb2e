// The command buffer's script calls: recording, the argument refusals and a released buffer;
// each check logs one line, compared with CommandBufferChecks.expected.
using System;
using System.Collections.Generic;
using TovanEngine;
using TovanEngine.Rendering;

public class CommandBufferChecks : MonoBehaviour
{
    static void Expect(string what, Action action)
    {
        try
        {
            action();
            Debug.Log(what + " succeeded");
        }
        catch (ArgumentNullException e)
        {
            Debug.Log(what + " raised ArgumentNullException for " + e.ParamName);
        }
        catch (Exception e)
        {
            Debug.Log(what + " raised " + e.GetType().Name + ": " + e.Message);
        }
    }

    // Runs a recording call and logs whether the stream grew.
    static void Records(CommandBuffer buffer, string what, Action action)
    {
        int before = buffer.sizeInBytes;
        Expect(what, action);
        Debug.Log(what + " recorded " + (buffer.sizeInBytes > before));
    }

    void Start()
    {
        CommandBuffer buffer = new CommandBuffer();
        buffer.name = "checks";
        Debug.Log("name " + buffer.name + ", empty " + (buffer.sizeInBytes == 0));

        Records(buffer, "BeginSample", () => { buffer.BeginSample("s"); buffer.EndSample("s"); });
        Records(buffer, "SetRenderTarget with no colours", () => buffer.SetRenderTarget(new RenderTargetIdentifier[0], BuiltinRenderTextureType.CameraTarget));
        Records(buffer, "SetRenderTarget with 9 colours", () => buffer.SetRenderTarget(new RenderTargetIdentifier[9], BuiltinRenderTextureType.CameraTarget));
        Records(buffer, "SetRenderTarget with 2 colours", () => buffer.SetRenderTarget(new RenderTargetIdentifier[] { 5, 6 }, BuiltinRenderTextureType.CameraTarget));
        Records(buffer, "SetGlobalVectorArray empty", () => buffer.SetGlobalVectorArray(7, new Vector4[0]));
        Records(buffer, "SetGlobalVectorArray null", () => buffer.SetGlobalVectorArray(7, (Vector4[])null));
        Records(buffer, "SetGlobalVectorArray null list", () => buffer.SetGlobalVectorArray(7, (List<Vector4>)null));
        Records(buffer, "SetGlobalFloatArray list of 3", () => buffer.SetGlobalFloatArray(8, new List<float> { 1, 2, 3 }));
        Records(buffer, "SetRandomWriteTarget(-1)", () => buffer.SetRandomWriteTarget(-1, 9));
        Records(buffer, "SetRandomWriteTarget(0) without random write targets", () => buffer.SetRandomWriteTarget(0, 9));
        Records(buffer, "DrawRenderer(null)", () => buffer.DrawRenderer(null, null));
        Records(buffer, "DrawMesh(null)", () => buffer.DrawMesh(null, new Matrix4x4(), null));
        Mesh mesh = new Mesh();
        Records(buffer, "DrawMeshInstanced past the matrices", () => buffer.DrawMeshInstanced(mesh, 0, null, 0, new Matrix4x4[2], 3, null));
        Records(buffer, "DrawMeshInstanced with count -1", () => buffer.DrawMeshInstanced(mesh, 0, null, 0, new Matrix4x4[2], -1, null));
        Records(buffer, "ClearRenderTarget", () => buffer.ClearRenderTarget(true, false, new Color()));
        Records(buffer, "GetTemporaryRT", () => buffer.GetTemporaryRT(11, 64, 64, 24));
        Records(buffer, "GetTemporaryRT with a descriptor", () => buffer.GetTemporaryRT(12, new RenderTextureDescriptor(32, 32, RenderTextureFormat.ARGB32, 16)));
        buffer.Clear();
        Debug.Log("after Clear empty " + (buffer.sizeInBytes == 0) + ", name " + buffer.name);

        buffer.Release();
        Expect("name after Release", () => { string text = buffer.name; });
        Expect("sizeInBytes after Release", () => { int size = buffer.sizeInBytes; });
        Expect("SetGlobalFloat after Release", () => buffer.SetGlobalFloat(1, 2));
        Expect("Release again", () => buffer.Release());
        Debug.Log("CommandBufferChecks done");
        Application.Quit();
    }
}
