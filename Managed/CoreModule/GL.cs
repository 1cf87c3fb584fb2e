using System.Runtime.CompilerServices;

namespace TovanEngine
{
    // Immediate device matrix calls: they act at once, outside any command buffer.
    public sealed partial class GL
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public extern static void PushMatrix();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern static void PopMatrix();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern static void InvalidateState();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern static void LoadOrtho();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern static void LoadIdentity();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern static void LoadPixelMatrix();
        public static void LoadPixelMatrix(float left, float right, float bottom, float top) { LoadPixelMatrixArgs(left, right, bottom, top); }
        public static void LoadProjectionMatrix(Matrix4x4 mat) { INTERNAL_CALL_LoadProjectionMatrix(ref mat); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern static void LoadPixelMatrixArgs(float left, float right, float bottom, float top);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static void INTERNAL_CALL_LoadProjectionMatrix(ref Matrix4x4 mat);
    }
}
