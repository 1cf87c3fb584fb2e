using System;
using System.Runtime.CompilerServices;

namespace TovanEngine
{
    // Shader property overrides that a script fills and hands to a renderer, which keeps its own
    // copy. The block holds a native sheet from construction until it is disposed or finalized;
    // after that every call raises a NullReferenceException "GetRef".
    public sealed partial class MaterialPropertyBlock : IDisposable
    {
        internal IntPtr m_Ptr;

        public MaterialPropertyBlock() { InitBlock(); }
        ~MaterialPropertyBlock() { DestroyBlock(); }

        // Releasing twice (Dispose, then the finalizer) is safe: the first release clears m_Ptr.
        public void Dispose() { DestroyBlock(); }

        public extern bool isEmpty { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Clear();

        public void SetFloat(int nameID, float value) { SetFloatImpl(nameID, value); }
        public void SetVector(int nameID, Vector4 value) { INTERNAL_CALL_SetVectorImpl(this, nameID, ref value); }
        public void SetColor(int nameID, Color value) { INTERNAL_CALL_SetColorImpl(this, nameID, ref value); }
        public void SetMatrix(int nameID, Matrix4x4 value) { INTERNAL_CALL_SetMatrixImpl(this, nameID, ref value); }
        public void SetTexture(int nameID, Texture value) { SetTextureImpl(nameID, value); }
        public Texture GetTexture(int nameID) { return GetTextureImpl(nameID); }

        public float GetFloat(int nameID) { return GetFloatImpl(nameID); }
        public Vector4 GetVector(int nameID) { Vector4 value; INTERNAL_CALL_GetVectorImpl(this, nameID, out value); return value; }
        public Matrix4x4 GetMatrix(int nameID) { Matrix4x4 value; INTERNAL_CALL_GetMatrixImpl(this, nameID, out value); return value; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void InitBlock();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void DestroyBlock();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetFloatImpl(int nameID, float value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetVectorImpl(MaterialPropertyBlock self, int nameID, ref Vector4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetColorImpl(MaterialPropertyBlock self, int nameID, ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetMatrixImpl(MaterialPropertyBlock self, int nameID, ref Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetTextureImpl(int nameID, Texture value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Texture GetTextureImpl(int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern float GetFloatImpl(int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetVectorImpl(MaterialPropertyBlock self, int nameID, out Vector4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetMatrixImpl(MaterialPropertyBlock self, int nameID, out Matrix4x4 value);
    }
}
