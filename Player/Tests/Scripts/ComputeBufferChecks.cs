// The compute buffer's script calls on a real GPU: data round trips, the element ranges a script
// may pass, counters, and released or forged buffers; each check logs lines compared with
// ComputeBufferChecks.expected.
using System;
using System.Reflection;
using TovanEngine;
using TovanEngine.Rendering;

public class ComputeBufferChecks : MonoBehaviour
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
            Debug.Log(what + " raised " + e.GetType().Name + ": " + e.Message);
        }
    }

    static void Records(CommandBuffer commands, string what, Action action)
    {
        int before = commands.sizeInBytes;
        Expect(what, action);
        Debug.Log(what + " recorded " + (commands.sizeInBytes > before));
    }

    static string Read(ComputeBuffer buffer)
    {
        int[] values = new int[buffer.count];
        buffer.GetData(values);
        return string.Join(" ", Array.ConvertAll(values, v => v.ToString()));
    }

    void Start()
    {
        ComputeBuffer buffer = new ComputeBuffer(4, 4);
        Debug.Log("count " + buffer.count + ", stride " + buffer.stride + ", native " + (buffer.GetNativeBufferPtr() != IntPtr.Zero));
        int[] source = { 1, 2, 3, 4 };
        buffer.SetData(source);
        Debug.Log("whole " + Read(buffer));
        buffer.SetData(source, 2, 0, 2);
        Debug.Log("from element 2 " + Read(buffer));
        buffer.SetData(source, 0, 3, 4);
        Debug.Log("past the buffer's end " + Read(buffer));
        buffer.SetData(source, 0, 9, 1);
        Debug.Log("starting past the end " + Read(buffer));

        // Ranges outside the managed array raise and move nothing.
        int[] sentinel = { 70, 71, 72, 73 };
        Expect("SetData past the array", () => buffer.SetData(new int[] { 9, 9, 9 }, 1, 0, 3));
        Expect("SetData from -1", () => buffer.SetData(source, -1, 0, 1));
        Expect("SetData count -1", () => buffer.SetData(source, 0, 0, -1));
        Expect("SetData to -1", () => buffer.SetData(source, 0, -1, 1));
        Debug.Log("after refused writes " + Read(buffer));
        Expect("GetData past the array", () => buffer.GetData(sentinel, 2, 0, 3));
        Debug.Log("array after refused read " + string.Join(" ", Array.ConvertAll(sentinel, v => v.ToString())));
        Expect("SetData(null)", () => buffer.SetData(null));

        Expect("count 0", () => new ComputeBuffer(0, 4));
        Expect("stride 6", () => new ComputeBuffer(4, 6));

        // A misaligned copy of a counter warns and goes on; one that would end past the buffer is
        // refused.
        ComputeBuffer counter = new ComputeBuffer(4, 4, ComputeBufferType.Counter);
        counter.SetCounterValue(7);
        ComputeBuffer.CopyCount(counter, buffer, 6);
        ComputeBuffer.CopyCount(counter, buffer, 14);
        Debug.Log("after the copy past the end " + Read(buffer));
        Expect("CopyCount with null buffers", () => ComputeBuffer.CopyCount(null, null, 0));
        counter.Release();

        // A handle made up by the script is refused like a released one.
        ComputeBuffer forged = new ComputeBuffer(1, 4);
        FieldInfo handle = typeof(ComputeBuffer).GetField("m_Ptr", BindingFlags.NonPublic | BindingFlags.Instance);
        IntPtr real = (IntPtr)handle.GetValue(forged);
        handle.SetValue(forged, new IntPtr(real.ToInt64() + 1));
        Expect("count of a forged handle", () => { int unused = forged.count; });
        handle.SetValue(forged, real);
        forged.Release();

        // Command-buffer calls that name compute buffers: the checks before anything is recorded.
        CommandBuffer commands = new CommandBuffer();
        Records(commands, "SetGlobalBuffer", () => commands.SetGlobalBuffer(5, buffer));
        Records(commands, "CopyCounterValue with null buffers", () => commands.CopyCounterValue(null, null, 0));
        Records(commands, "DispatchCompute without a shader", () => commands.DispatchCompute(null, -1, 1, 1, 1));
        Records(commands, "SetComputeBufferParam without a shader", () => commands.SetComputeBufferParam(null, 0, "buf", buffer));
        Records(commands, "SetRandomWriteTarget(null buffer)", () => commands.SetRandomWriteTarget(0, (ComputeBuffer)null));
        Records(commands, "SetRandomWriteTarget(-1, buffer)", () => commands.SetRandomWriteTarget(-1, buffer));
        Records(commands, "DrawProceduralIndirect without arguments", () => commands.DrawProceduralIndirect(new Matrix4x4(), null, 0, MeshTopology.Triangles, null));
        commands.Release();

        Expect("Graphics.DrawProceduralIndirect(null)", () => Graphics.DrawProceduralIndirect(MeshTopology.Triangles, null));
        Expect("Graphics.DrawMeshInstancedIndirect without arguments", () => Graphics.DrawMeshInstancedIndirect(null, 0, null, new Bounds(), null));
        Expect("Graphics.DrawMeshInstancedIndirect without a mesh", () => Graphics.DrawMeshInstancedIndirect(null, 0, null, new Bounds(), buffer));
        MaterialPropertyBlock block = new MaterialPropertyBlock();
        Expect("MaterialPropertyBlock.SetBuffer", () => block.SetBuffer(5, buffer));
        Debug.Log("block empty after SetBuffer " + block.isEmpty);
        block.Dispose();
        Expect("MaterialPropertyBlock.SetBuffer after Dispose", () => block.SetBuffer(5, buffer));
        Expect("Shader.SetGlobalBuffer", () => Shader.SetGlobalBuffer(5, buffer));
        Expect("Shader.SetGlobalBuffer(null)", () => Shader.SetGlobalBuffer("_NoBuffer", null));

        buffer.Release();
        Expect("count after Release", () => { int unused = buffer.count; });
        Expect("GetNativeBufferPtr after Release", () => buffer.GetNativeBufferPtr());
        Expect("Release twice", () => buffer.Release());
        Debug.Log("compute buffer checks done");
    }
}
