// Render textures as scripts set them up: depth bits, size rules, the description frozen once
// created, buffers of destroyed textures, releasing the active target and descriptors; each check
// logs lines compared with RenderTextureChecks.expected.
using System;
using System.Reflection;
using TovanEngine;

public class RenderTextureChecks : MonoBehaviour
{
    static string Buffer(RenderBuffer buffer)
    {
        FieldInfo id = typeof(RenderBuffer).GetField("m_RenderTextureInstanceID", BindingFlags.Instance | BindingFlags.NonPublic);
        FieldInfo pointer = typeof(RenderBuffer).GetField("m_BufferPtr", BindingFlags.Instance | BindingFlags.NonPublic);
        return "(" + ((int)id.GetValue(buffer) != 0 ? "id" : "0") + ", " + ((IntPtr)pointer.GetValue(buffer) != IntPtr.Zero ? "surface" : "null") + ")";
    }

    void Start()
    {
        RenderTexture rt = new RenderTexture(64, 64, 0);
        foreach (int bits in new int[] { 8, 17, 32, -5 })
        {
            rt.depth = bits;
            Debug.Log("depth " + bits + " reads " + rt.depth);
        }
        Debug.Log("isPowerOfTwo of 64 x 64 " + rt.isPowerOfTwo + ", of 0 x 0 " + new RenderTexture(0, 0, 0).isPowerOfTwo + ", of 300 x 256 " + new RenderTexture(300, 256, 0).isPowerOfTwo);
        rt.depth = 24;
        Debug.Log("created " + rt.Create() + ", IsCreated " + rt.IsCreated());
        rt.width = 128;
        Debug.Log("width after a refused change " + rt.width);
        rt.width = 64;
        Debug.Log("the same width changes nothing");
        Debug.Log("colour buffer of a created texture " + Buffer(rt.colorBuffer));

        RenderTexture fresh = new RenderTexture(32, 16, 16, RenderTextureFormat.ARGBHalf);
        fresh.useMipMap = true;
        fresh.autoGenerateMips = false;
        RenderTextureDescriptor copied = fresh.descriptor;
        RenderTexture copy = new RenderTexture(copied);
        Debug.Log("descriptor copy: " + copy.width + "x" + copy.height + ", depth " + copy.depth + ", " + copy.format + ", mips " + copy.useMipMap + ", auto " + copy.autoGenerateMips);
        Debug.Log("colour buffer of a texture never created " + Buffer(copy.colorBuffer) + ", created " + copy.IsCreated());
        Destroy(fresh);
        DestroyImmediate(copy);
        Debug.Log("colour buffer of a destroyed texture " + Buffer(copy.colorBuffer));

        RenderTexture.active = rt;
        Debug.Log("active is rt " + (RenderTexture.active == rt));
        rt.Release();
        Debug.Log("after releasing the active texture, active is null " + (RenderTexture.active == null) + ", IsCreated " + rt.IsCreated());

        RenderTexture temp = RenderTexture.GetTemporary(16, 16, 24);
        Debug.Log("temporary " + temp.width + "x" + temp.height + ", depth " + temp.depth);
        RenderTexture.ReleaseTemporary(temp);
        RenderTexture.ReleaseTemporary(rt);
        Debug.Log("RenderTextureChecks done");
    }
}
