using System;
using System.Runtime.CompilerServices;

namespace TovanEngine.Rendering
{
    // The command-buffer calls that name compute shaders and compute buffers: compute parameters
    // and dispatches, indirect draws, counters, global and random-write buffers.
    public partial class CommandBuffer
    {
        [MethodImpl(kInternal)]
        public extern void SetComputeFloatParam(ComputeShader computeShader, string name, float val);
        [MethodImpl(kInternal)]
        public extern void SetComputeIntParam(ComputeShader computeShader, string name, int val);
        public void SetComputeVectorParam(ComputeShader computeShader, string name, Vector4 val) { INTERNAL_CALL_SetComputeVectorParam(this, computeShader, name, ref val); }
        public void SetComputeFloatParams(ComputeShader computeShader, string name, params float[] values) { Internal_SetComputeFloats(computeShader, name, values); }
        public void SetComputeIntParams(ComputeShader computeShader, string name, params int[] values) { Internal_SetComputeInts(computeShader, name, values); }
        public void SetComputeTextureParam(ComputeShader computeShader, int kernelIndex, string name, RenderTargetIdentifier rt)
        {
            Internal_SetComputeTextureParam(computeShader, kernelIndex, name, ref rt);
        }
        [MethodImpl(kInternal)]
        public extern void SetComputeBufferParam(ComputeShader computeShader, int kernelIndex, string name, ComputeBuffer buffer);
        public void DispatchCompute(ComputeShader computeShader, int kernelIndex, int threadGroupsX, int threadGroupsY, int threadGroupsZ)
        {
            Internal_DispatchCompute(computeShader, kernelIndex, threadGroupsX, threadGroupsY, threadGroupsZ);
        }
        public void DispatchCompute(ComputeShader computeShader, int kernelIndex, ComputeBuffer indirectBuffer, uint argsOffset)
        {
            Internal_DispatchComputeIndirect(computeShader, kernelIndex, indirectBuffer, argsOffset);
        }
        public void DrawProceduralIndirect(Matrix4x4 matrix, Material material, int shaderPass, MeshTopology topology, ComputeBuffer bufferWithArgs)
        {
            DrawProceduralIndirect(matrix, material, shaderPass, topology, bufferWithArgs, 0, null);
        }
        public void DrawProceduralIndirect(Matrix4x4 matrix, Material material, int shaderPass, MeshTopology topology, ComputeBuffer bufferWithArgs,
                                           int argsOffset, MaterialPropertyBlock properties)
        {
            INTERNAL_CALL_Internal_DrawProceduralIndirect(this, ref matrix, material, shaderPass, topology, bufferWithArgs, argsOffset, properties);
        }
        public void DrawMeshInstancedIndirect(Mesh mesh, int submeshIndex, Material material, int shaderPass, ComputeBuffer bufferWithArgs)
        {
            Internal_DrawMeshInstancedIndirect(mesh, submeshIndex, material, shaderPass, bufferWithArgs, 0, null);
        }
        public void DrawMeshInstancedIndirect(Mesh mesh, int submeshIndex, Material material, int shaderPass, ComputeBuffer bufferWithArgs,
                                              int argsOffset, MaterialPropertyBlock properties)
        {
            Internal_DrawMeshInstancedIndirect(mesh, submeshIndex, material, shaderPass, bufferWithArgs, argsOffset, properties);
        }
        public void SetRandomWriteTarget(int index, ComputeBuffer buffer) { SetRandomWriteTarget_Buffer(index, buffer, false); }
        public void SetRandomWriteTarget(int index, ComputeBuffer buffer, bool preserveCounterValue) { SetRandomWriteTarget_Buffer(index, buffer, preserveCounterValue); }
        [MethodImpl(kInternal)]
        public extern void CopyCounterValue(ComputeBuffer src, ComputeBuffer dst, uint dstOffsetBytes);
        [MethodImpl(kInternal)]
        public extern void SetGlobalBuffer(int nameID, ComputeBuffer value);

        [MethodImpl(kInternal)]
        static extern void INTERNAL_CALL_SetComputeVectorParam(CommandBuffer self, ComputeShader computeShader, string name, ref Vector4 val);
        [MethodImpl(kInternal)]
        extern void Internal_SetComputeFloats(ComputeShader computeShader, string name, float[] values);
        [MethodImpl(kInternal)]
        extern void Internal_SetComputeInts(ComputeShader computeShader, string name, int[] values);
        [MethodImpl(kInternal)]
        extern void Internal_SetComputeTextureParam(ComputeShader computeShader, int kernelIndex, string name, ref RenderTargetIdentifier rt);
        [MethodImpl(kInternal)]
        extern void Internal_DispatchCompute(ComputeShader computeShader, int kernelIndex, int threadGroupsX, int threadGroupsY, int threadGroupsZ);
        [MethodImpl(kInternal)]
        extern void Internal_DispatchComputeIndirect(ComputeShader computeShader, int kernelIndex, ComputeBuffer indirectBuffer, uint argsOffset);
        [MethodImpl(kInternal)]
        static extern void INTERNAL_CALL_Internal_DrawProceduralIndirect(CommandBuffer self, ref Matrix4x4 matrix, Material material, int shaderPass,
                                                                         MeshTopology topology, ComputeBuffer bufferWithArgs, int argsOffset,
                                                                         MaterialPropertyBlock properties);
        [MethodImpl(kInternal)]
        extern void Internal_DrawMeshInstancedIndirect(Mesh mesh, int submeshIndex, Material material, int shaderPass, ComputeBuffer bufferWithArgs,
                                                       int argsOffset, MaterialPropertyBlock properties);
        [MethodImpl(kInternal)]
        extern void SetRandomWriteTarget_Buffer(int index, ComputeBuffer uav, bool preserveCounterValue);
    }
}
