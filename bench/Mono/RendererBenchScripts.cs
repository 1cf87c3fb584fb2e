// Script loops of the camera and property-block benchmarks: the binding against an empty internal
// call of the same shape in the same loop.
using System.Runtime.CompilerServices;
using TovanEngine;

public static class RendererBench
{
    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern void EmptyPoint(Camera camera, ref Vector3 position, out Vector3 value);

    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern void EmptySetFloat(MaterialPropertyBlock block, int nameID, float value);

    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern Material EmptyGetMaterial(Renderer renderer);

    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern void EmptySetMaterial(Renderer renderer, Material material);

    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern void EmptyDrawMesh(TovanEngine.Rendering.CommandBuffer self, Mesh mesh, ref Matrix4x4 matrix, Material material, int submeshIndex,
                                     int shaderPass, MaterialPropertyBlock properties);

    public static float LoopWorldToScreenPoint(Camera camera, int count)
    {
        Vector3 v = new Vector3 { x = 1, y = 2, z = 3 };
        float sum = 0;
        for (int i = 0; i < count; ++i)
            sum += camera.WorldToScreenPoint(v).x;
        return sum;
    }

    public static float LoopEmptyPoint(Camera camera, int count)
    {
        Vector3 v = new Vector3 { x = 1, y = 2, z = 3 };
        float sum = 0;
        for (int i = 0; i < count; ++i)
        {
            Vector3 result;
            EmptyPoint(camera, ref v, out result);
            sum += result.x;
        }
        return sum;
    }

    public static float LoopSetFloat(MaterialPropertyBlock block, int count)
    {
        for (int i = 0; i < count; ++i)
            block.SetFloat(i & 7, i);
        return block.GetFloat(3);
    }

    public static float LoopEmptySetFloat(MaterialPropertyBlock block, int count)
    {
        for (int i = 0; i < count; ++i)
            EmptySetFloat(block, i & 7, i);
        return 0;
    }

    public static MaterialPropertyBlock NewBlock() { return new MaterialPropertyBlock(); }

    public static int LoopSharedMaterial(Renderer renderer, int count)
    {
        int found = 0;
        for (int i = 0; i < count; ++i)
            if (renderer.sharedMaterial != null)
                ++found;
        return found;
    }

    public static int LoopSharedMaterialGetSet(Renderer renderer, int count)
    {
        for (int i = 0; i < count; ++i)
            renderer.sharedMaterial = renderer.sharedMaterial;
        return 0;
    }

    public static int LoopEmptyMaterialGetSet(Renderer renderer, int count)
    {
        for (int i = 0; i < count; ++i)
            EmptySetMaterial(renderer, EmptyGetMaterial(renderer));
        return 0;
    }

    // What the recording loop draws with: a buffer, a mesh and the material it is given.
    public sealed class DrawTargets
    {
        public TovanEngine.Rendering.CommandBuffer buffer = new TovanEngine.Rendering.CommandBuffer();
        public Mesh mesh = new Mesh();
        public Material material;
    }

    public static DrawTargets NewDrawTargets(Material material) { return new DrawTargets { material = material }; }

    public static int LoopDrawMesh(DrawTargets targets, int count)
    {
        Matrix4x4 matrix = Matrix4x4.identity;
        for (int i = 0; i < count; ++i)
        {
            if ((i % 1024) == 0)
                targets.buffer.Clear();
            targets.buffer.DrawMesh(targets.mesh, matrix, targets.material);
        }
        return targets.buffer.sizeInBytes;
    }

    public static int LoopEmptyDrawMesh(DrawTargets targets, int count)
    {
        Matrix4x4 matrix = Matrix4x4.identity;
        for (int i = 0; i < count; ++i)
        {
            if ((i % 1024) == 0)
                targets.buffer.Clear();
            EmptyDrawMesh(targets.buffer, targets.mesh, ref matrix, targets.material, 0, -1, null);
        }
        return targets.buffer.sizeInBytes;
    }
}
