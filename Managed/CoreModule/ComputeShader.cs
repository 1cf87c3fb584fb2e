using System;
using System.Runtime.CompilerServices;

namespace TovanEngine
{
    // A compute-shader asset: kernels found by name, values and resources set by property name id,
    // and dispatches of thread groups.
    public sealed class ComputeShader : Object
    {
        ComputeShader() { }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int FindKernel(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool HasKernel(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void GetKernelThreadGroupSizes(int kernelIndex, out uint x, out uint y, out uint z);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetFloat(int nameID, float val);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetInt(int nameID, int val);
        public void SetVector(int nameID, Vector4 val) { INTERNAL_CALL_SetVector(this, nameID, ref val); }
        public void SetFloats(int nameID, params float[] values) { Internal_SetFloats(nameID, values); }
        public void SetInts(int nameID, params int[] values) { Internal_SetInts(nameID, values); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetBuffer(int kernelIndex, int nameID, ComputeBuffer buffer);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetTexture(int kernelIndex, int nameID, Texture texture);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetTextureFromGlobal(int kernelIndex, int nameID, int globalTextureNameID);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Dispatch(int kernelIndex, int threadGroupsX, int threadGroupsY, int threadGroupsZ);
        public void DispatchIndirect(int kernelIndex, ComputeBuffer argsBuffer) { DispatchIndirect(kernelIndex, argsBuffer, 0); }
        public void DispatchIndirect(int kernelIndex, ComputeBuffer argsBuffer, uint argsOffset)
        {
            if (argsBuffer == null) throw new ArgumentNullException("argsBuffer");
            Internal_DispatchIndirect(kernelIndex, argsBuffer, argsOffset);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetVector(ComputeShader self, int nameID, ref Vector4 val);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_SetFloats(int nameID, float[] values);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_SetInts(int nameID, int[] values);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_DispatchIndirect(int kernelIndex, ComputeBuffer argsBuffer, uint argsOffset);
    }
}
