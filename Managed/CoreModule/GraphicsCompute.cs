using System;
using System.Runtime.CompilerServices;
using TovanEngine.Rendering;

namespace TovanEngine
{
    // The draws whose arguments a compute buffer holds, and the material and property-block
    // buffers that shaders read.
    public partial class Graphics
    {
        public static void DrawProceduralIndirect(MeshTopology topology, ComputeBuffer bufferWithArgs) { DrawProceduralIndirect(topology, bufferWithArgs, 0); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DrawProceduralIndirect(MeshTopology topology, ComputeBuffer bufferWithArgs, int argsOffset);

        public static void DrawMeshInstancedIndirect(Mesh mesh, int submeshIndex, Material material, Bounds bounds, ComputeBuffer bufferWithArgs)
        {
            DrawMeshInstancedIndirect(mesh, submeshIndex, material, bounds, bufferWithArgs, 0, null, ShadowCastingMode.On, true, 0, null);
        }
        public static void DrawMeshInstancedIndirect(Mesh mesh, int submeshIndex, Material material, Bounds bounds, ComputeBuffer bufferWithArgs,
                                                     int argsOffset, MaterialPropertyBlock properties, ShadowCastingMode castShadows, bool receiveShadows,
                                                     int layer, Camera camera)
        {
            INTERNAL_CALL_Internal_DrawMeshInstancedIndirect(mesh, submeshIndex, material, ref bounds, bufferWithArgs, argsOffset, properties, castShadows,
                                                             receiveShadows, layer, camera);
        }
        public static void DrawMeshInstanced(Mesh mesh, int submeshIndex, Material material, Matrix4x4[] matrices, int count,
                                             MaterialPropertyBlock properties, ShadowCastingMode castShadows, bool receiveShadows, int layer, Camera camera)
        {
            Internal_DrawMeshInstanced(mesh, submeshIndex, material, matrices, count, properties, castShadows, receiveShadows, layer, camera);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_DrawMeshInstanced(Mesh mesh, int submeshIndex, Material material, Matrix4x4[] matrices, int count,
                                                      MaterialPropertyBlock properties, ShadowCastingMode castShadows, bool receiveShadows, int layer, Camera camera);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_DrawMeshInstancedIndirect(Mesh mesh, int submeshIndex, Material material, ref Bounds bounds,
                                                                            ComputeBuffer bufferWithArgs, int argsOffset, MaterialPropertyBlock properties,
                                                                            ShadowCastingMode castShadows, bool receiveShadows, int layer, Camera camera);
    }

    public partial class Material
    {
        public void SetBuffer(int nameID, ComputeBuffer value) { SetBufferImpl(nameID, value); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetBufferImpl(int nameID, ComputeBuffer value);
    }

    public sealed partial class Shader
    {
        public static void SetGlobalBuffer(string name, ComputeBuffer buffer) { SetGlobalBuffer(PropertyToID(name), buffer); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetGlobalBuffer(int nameID, ComputeBuffer buffer);
    }

    public sealed partial class MaterialPropertyBlock
    {
        public void SetBuffer(int nameID, ComputeBuffer value) { SetBufferImpl(nameID, value); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetBufferImpl(int nameID, ComputeBuffer value);
    }
}
