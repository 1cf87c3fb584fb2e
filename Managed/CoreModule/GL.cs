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

        // Immediate primitives, drawn with the pass of the last Material.SetPass.
        public const int LINES = 1;
        public const int LINE_STRIP = 2;
        public const int TRIANGLES = 4;
        public const int TRIANGLE_STRIP = 5;
        public const int QUADS = 7;

        public static void Begin(int mode) { BeginInternal(mode); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern static void End();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern static void Vertex3(float x, float y, float z);
        public static void Vertex(Vector3 v) { INTERNAL_CALL_Vertex(ref v); }
        public static void Color(Color c) { INTERNAL_CALL_Color(ref c); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern static void TexCoord2(float x, float y);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern static void TexCoord3(float x, float y, float z);
        public static void TexCoord(Vector3 v) { INTERNAL_CALL_TexCoord(ref v); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern static void MultiTexCoord2(int unit, float x, float y);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern static void MultiTexCoord3(int unit, float x, float y, float z);
        public static void MultiTexCoord(int unit, Vector3 v) { INTERNAL_CALL_MultiTexCoord(unit, ref v); }
        public static void MultMatrix(Matrix4x4 m) { INTERNAL_CALL_MultMatrix(ref m); }
        public static Matrix4x4 modelview
        {
            get { Matrix4x4 m; INTERNAL_get_modelview(out m); return m; }
            set { INTERNAL_set_modelview(ref value); }
        }
        public extern static bool wireframe { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern static bool sRGBWrite { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern static bool invertCulling { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern static void SetRevertBackfacing(bool revertBackFaces);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern static void Flush();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern static void RenderTargetBarrier();
        public static void Clear(bool clearDepth, bool clearColor, Color backgroundColor) { Clear(clearDepth, clearColor, backgroundColor, 1.0f); }
        public static void Clear(bool clearDepth, bool clearColor, Color backgroundColor, float depth)
        {
            INTERNAL_CALL_Internal_Clear(clearDepth, clearColor, ref backgroundColor, depth);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern static void IssuePluginEvent(int eventID);
        public static void IssuePluginEvent(System.IntPtr callback, int eventID) { IssuePluginEventInternal(callback, eventID); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern static void BeginInternal(int mode);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static void INTERNAL_CALL_Vertex(ref Vector3 v);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static void INTERNAL_CALL_Color(ref Color c);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static void INTERNAL_CALL_TexCoord(ref Vector3 v);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static void INTERNAL_CALL_MultiTexCoord(int unit, ref Vector3 v);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static void INTERNAL_CALL_MultMatrix(ref Matrix4x4 m);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static void INTERNAL_get_modelview(out Matrix4x4 m);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static void INTERNAL_set_modelview(ref Matrix4x4 m);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static void INTERNAL_CALL_Internal_Clear(bool clearDepth, bool clearColor, ref Color backgroundColor, float depth);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static void IssuePluginEventInternal(System.IntPtr callback, int eventID);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static void LoadPixelMatrixArgs(float left, float right, float bottom, float top);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static void INTERNAL_CALL_LoadProjectionMatrix(ref Matrix4x4 mat);
    }
}
