// Script loops of the camera and property-block benchmarks: the binding against an empty internal
// call of the same shape in the same loop.
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using TovanEngine;
using TovanEngine.Rendering;

// The argument record Graphics.DrawMesh hands its internal call, laid out as the engine reads it.
[StructLayout(LayoutKind.Sequential)]
public struct BenchDrawMeshArguments
{
    public int layer, submeshIndex;
    public Matrix4x4 matrix;
    public int castShadows, receiveShadows;
    public int reflectionProbeAnchorInstanceID;
    public int useLightProbes;
}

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

    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern void EmptyDrawMeshMatrix(ref BenchDrawMeshArguments arguments, MaterialPropertyBlock properties, Material material, Mesh mesh,
                                           Camera camera);

    // Drops the one-frame renderers the draws made, as the end of a frame does.
    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern void EndDrawFrame();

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

    public static int LoopGraphicsDrawMesh(DrawTargets targets, int count)
    {
        Matrix4x4 matrix = Matrix4x4.identity;
        for (int i = 0; i < count; ++i)
        {
            if ((i % 1024) == 0)
                EndDrawFrame();
            Graphics.DrawMesh(targets.mesh, matrix, targets.material, 0, null, 0, null, ShadowCastingMode.On, true, true);
        }
        EndDrawFrame();
        return 0;
    }

    // What Graphics.DrawMesh does before its internal call, then the empty call.
    public static int LoopEmptyGraphicsDrawMesh(DrawTargets targets, int count)
    {
        Matrix4x4 matrix = Matrix4x4.identity;
        for (int i = 0; i < count; ++i)
        {
            if ((i % 1024) == 0)
                EndDrawFrame();
            BenchDrawMeshArguments arguments = new BenchDrawMeshArguments();
            arguments.layer = 0;
            arguments.submeshIndex = 0;
            arguments.matrix = matrix;
            arguments.castShadows = (int)ShadowCastingMode.On;
            arguments.receiveShadows = 1;
            arguments.useLightProbes = 1;
            EmptyDrawMeshMatrix(ref arguments, null, targets.material, targets.mesh, null);
        }
        EndDrawFrame();
        return 0;
    }
}
