using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace TovanEngine
{
    // Global shader values: the built-in vector and matrix parameters live in the graphics
    // device, every other name in the global property sheet.
    public sealed partial class Shader
    {
        public static void SetGlobalFloat(int nameID, float value) { SetGlobalFloatImpl(nameID, value); }
        public static void SetGlobalInt(int nameID, int value) { SetGlobalIntImpl(nameID, value); }
        public static void SetGlobalVector(int nameID, Vector4 value) { INTERNAL_CALL_SetGlobalVectorImpl(nameID, ref value); }
        public static void SetGlobalColor(int nameID, Color value) { INTERNAL_CALL_SetGlobalColorImpl(nameID, ref value); }
        public static void SetGlobalMatrix(int nameID, Matrix4x4 value) { INTERNAL_CALL_SetGlobalMatrixImpl(nameID, ref value); }
        public static void SetGlobalTexture(int nameID, Texture value) { SetGlobalTextureImpl(nameID, value); }
        public static float GetGlobalFloat(int nameID) { return GetGlobalFloatImpl(nameID); }
        public static int GetGlobalInt(int nameID) { return GetGlobalIntImpl(nameID); }
        public static Vector4 GetGlobalVector(int nameID) { Vector4 v; INTERNAL_CALL_GetGlobalVectorImpl(nameID, out v); return v; }
        public static Color GetGlobalColor(int nameID) { Color c; INTERNAL_CALL_GetGlobalColorImpl(nameID, out c); return c; }
        public static Matrix4x4 GetGlobalMatrix(int nameID) { Matrix4x4 m; INTERNAL_CALL_GetGlobalMatrixImpl(nameID, out m); return m; }
        public static Texture GetGlobalTexture(int nameID) { return GetGlobalTextureImpl(nameID); }

        public static void SetGlobalFloatArray(int nameID, float[] values) { SetGlobalFloatArrayImpl(nameID, values, values == null ? 0 : values.Length); }
        public static void SetGlobalVectorArray(int nameID, Vector4[] values) { SetGlobalVectorArrayImpl(nameID, values, values == null ? 0 : values.Length); }
        public static void SetGlobalMatrixArray(int nameID, Matrix4x4[] values) { SetGlobalMatrixArrayImpl(nameID, values, values == null ? 0 : values.Length); }
        public static void SetGlobalFloatArray(int nameID, List<float> values) { SetGlobalFloatArrayImpl(nameID, (float[])ExtractArrayFromList(values), values == null ? 0 : values.Count); }
        public static void SetGlobalVectorArray(int nameID, List<Vector4> values) { SetGlobalVectorArrayImpl(nameID, (Vector4[])ExtractArrayFromList(values), values == null ? 0 : values.Count); }
        public static void SetGlobalMatrixArray(int nameID, List<Matrix4x4> values) { SetGlobalMatrixArrayImpl(nameID, (Matrix4x4[])ExtractArrayFromList(values), values == null ? 0 : values.Count); }
        public static float[] GetGlobalFloatArray(int nameID) { return GetGlobalFloatArrayImpl(nameID); }
        public static Vector4[] GetGlobalVectorArray(int nameID) { return GetGlobalVectorArrayImpl(nameID); }
        public static Matrix4x4[] GetGlobalMatrixArray(int nameID) { return GetGlobalMatrixArrayImpl(nameID); }
        public static void GetGlobalFloatArray(int nameID, List<float> values) { GetGlobalFloatArrayImplList(nameID, values); }
        public static void GetGlobalVectorArray(int nameID, List<Vector4> values) { GetGlobalVectorArrayImplList(nameID, values); }
        public static void GetGlobalMatrixArray(int nameID, List<Matrix4x4> values) { GetGlobalMatrixArrayImplList(nameID, values); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern static void SetGlobalFloatImpl(int nameID, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static void SetGlobalIntImpl(int nameID, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static float GetGlobalFloatImpl(int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static int GetGlobalIntImpl(int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static void INTERNAL_CALL_SetGlobalVectorImpl(int nameID, ref Vector4 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static void INTERNAL_CALL_SetGlobalColorImpl(int nameID, ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static void INTERNAL_CALL_SetGlobalMatrixImpl(int nameID, ref Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static void INTERNAL_CALL_GetGlobalVectorImpl(int nameID, out Vector4 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static void INTERNAL_CALL_GetGlobalColorImpl(int nameID, out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static void INTERNAL_CALL_GetGlobalMatrixImpl(int nameID, out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static void SetGlobalTextureImpl(int nameID, Texture value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static Texture GetGlobalTextureImpl(int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static System.Array ExtractArrayFromList(object list);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static void SetGlobalFloatArrayImpl(int nameID, float[] values, int count);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static void SetGlobalVectorArrayImpl(int nameID, Vector4[] values, int count);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static void SetGlobalMatrixArrayImpl(int nameID, Matrix4x4[] values, int count);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static float[] GetGlobalFloatArrayImpl(int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static Vector4[] GetGlobalVectorArrayImpl(int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static Matrix4x4[] GetGlobalMatrixArrayImpl(int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static void GetGlobalFloatArrayImplList(int nameID, object values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static void GetGlobalVectorArrayImplList(int nameID, object values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static void GetGlobalMatrixArrayImplList(int nameID, object values);
    }
}
