// Compute buffers in batch mode without graphics, where the device has no compute support: the
// buffer is made without a GPU buffer and its data calls do nothing.
using System;
using TovanEngine;

public class NoComputeChecks : MonoBehaviour
{
    void Start()
    {
        ComputeBuffer buffer = new ComputeBuffer(4, 4);
        Debug.Log("count " + buffer.count + ", native " + (buffer.GetNativeBufferPtr() != IntPtr.Zero));
        buffer.SetData(new int[] { 1, 2, 3, 4 });
        int[] values = { 70, 71, 72, 73 };
        buffer.GetData(values);
        Debug.Log("read back " + string.Join(" ", Array.ConvertAll(values, v => v.ToString())));
        buffer.Release();
        Debug.Log("no compute checks done");
    }
}
