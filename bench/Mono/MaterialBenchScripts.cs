// Script loop of the material benchmark: Material.SetFloat against an empty internal call of the
// same shape in the same loop.
using System.Runtime.CompilerServices;
using TovanEngine;

public static class MaterialBench
{
    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern void EmptySetFloat(Material material, int nameID, float value);

    // The material's shader declares the floats firstID .. firstID + 7.
    public static float LoopSetFloat(Material material, int firstID, int count)
    {
        for (int i = 0; i < count; ++i)
            material.SetFloat(firstID + (i & 7), i);
        return material.GetFloat(firstID + 3);
    }

    public static float LoopEmptySetFloat(Material material, int firstID, int count)
    {
        for (int i = 0; i < count; ++i)
            EmptySetFloat(material, firstID + (i & 7), i);
        return 0;
    }
}
