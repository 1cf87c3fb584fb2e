// A compute kernel loaded from the game's resources and dispatched from a script (on the GL device,
// and on Vulkan by PlayerComputeDispatchScriptsVulkan):
// the project's sample kernel writes buf[i] = i * scale, read back through the buffer; then the kernel refusals, and the same
// dispatch recorded in a command buffer that the camera runs after its opaque geometry.
using System;
using TovanEngine;
using TovanEngine.Rendering;

public class ComputeDispatchRun : MonoBehaviour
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

    static string Read(ComputeBuffer buffer)
    {
        float[] values = new float[buffer.count];
        buffer.GetData(values);
        return string.Join(" ", Array.ConvertAll(values, v => v.ToString()));
    }

    void Start()
    {
        ComputeShader shader = Resources.Load<ComputeShader>("compute/scaledindex");
        Debug.Log("loaded " + shader.name);
        int kernel = shader.FindKernel("CSMain");
        uint x, y, z;
        shader.GetKernelThreadGroupSizes(kernel, out x, out y, out z);
        Debug.Log("kernel " + kernel + " has " + shader.HasKernel("CSMain") + ", groups " + x + " " + y + " " + z);

        ComputeBuffer buffer = new ComputeBuffer(64, 4);
        shader.SetFloat(Shader.PropertyToID("scale"), 2);
        shader.SetBuffer(kernel, Shader.PropertyToID("buf"), buffer);
        shader.Dispatch(kernel, 1, 1, 1);
        Debug.Log("dispatched " + Read(buffer));

        Expect("FindKernel(Missing)", () => shader.FindKernel("Missing"));
        Expect("GetKernelThreadGroupSizes(-1)", () => { x = 9; shader.GetKernelThreadGroupSizes(-1, out x, out y, out z); });
        Debug.Log("sizes after the refusal " + x + " " + y + " " + z);
        shader.Dispatch(-1, 1, 1, 1);
        shader.Dispatch(kernel, 0, 1, 1);
        Expect("SetBuffer(null)", () => shader.SetBuffer(kernel, Shader.PropertyToID("buf"), null));
        Expect("SetTextureFromGlobal without the global", () => shader.SetTextureFromGlobal(kernel, 1, Shader.PropertyToID("_NoSuchGlobal")));

        // The same kernel with scale 3 from a command buffer at the camera's event 10.
        Camera camera = GetComponent<Camera>();
        CommandBuffer commands = new CommandBuffer();
        commands.SetComputeFloatParam(shader, "scale", 3);
        commands.SetComputeBufferParam(shader, kernel, "buf", buffer);
        commands.DispatchCompute(shader, kernel, 1, 1, 1);
        camera.AddCommandBuffer(CameraEvent.BeforeForwardOpaque, commands);
        m_Shader = shader;
        m_Buffer = buffer;
    }

    // Only held: the script keeps a reference to the shader its command buffer dispatches.
#pragma warning disable 414
    ComputeShader m_Shader;
#pragma warning restore 414
    ComputeBuffer m_Buffer;
    int m_Frames;

    void Update()
    {
        if (++m_Frames == 3)
        {
            Debug.Log("after the camera's command buffer " + Read(m_Buffer));
            m_Buffer.Release();
            Debug.Log("compute dispatch run done");
        }
    }
}
