// Script loops of the texture and immediate-mode benchmark: reading a large texture's pixels and
// sending immediate vertices, each against an empty internal call of the same shape.
using System.Runtime.CompilerServices;
using TovanEngine;

public static class TextureBench
{
    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern void EmptyVertex3(float x, float y, float z);

    public static int LoopGetPixels32(Texture2D texture, int count)
    {
        int sum = 0;
        for (int i = 0; i < count; ++i)
            sum += texture.GetPixels32(0).Length;
        return sum;
    }

    public static int LoopVertex3(int count)
    {
        for (int i = 0; i < count; ++i)
            GL.Vertex3(i, 1, 2);
        return count;
    }

    public static int LoopEmptyVertex3(int count)
    {
        for (int i = 0; i < count; ++i)
            EmptyVertex3(i, 1, 2);
        return count;
    }

    public static Texture2D NewTexture(int size) { return new Texture2D(size, size, TextureFormat.RGBA32, false); }
}
