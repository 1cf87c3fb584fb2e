using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace TovanEngine
{
    // Array properties of a block: capped at 1023 elements, and at the first size a name was given.
    public sealed partial class MaterialPropertyBlock
    {
        public void SetFloatArray(int nameID, float[] values) { SetFloatArrayImpl(nameID, values, values == null ? 0 : values.Length); }
        public void SetVectorArray(int nameID, Vector4[] values) { SetVectorArrayImpl(nameID, values, values == null ? 0 : values.Length); }
        public void SetMatrixArray(int nameID, Matrix4x4[] values) { SetMatrixArrayImpl(nameID, values, values == null ? 0 : values.Length); }
        public void SetFloatArray(int nameID, List<float> values) { SetFloatArrayImpl(nameID, (float[])ExtractArrayFromList(values), values == null ? 0 : values.Count); }
        public void SetVectorArray(int nameID, List<Vector4> values) { SetVectorArrayImpl(nameID, (Vector4[])ExtractArrayFromList(values), values == null ? 0 : values.Count); }
        public void SetMatrixArray(int nameID, List<Matrix4x4> values) { SetMatrixArrayImpl(nameID, (Matrix4x4[])ExtractArrayFromList(values), values == null ? 0 : values.Count); }
        public float[] GetFloatArray(int nameID) { return GetFloatArrayImpl(nameID); }
        public Vector4[] GetVectorArray(int nameID) { return GetVectorArrayImpl(nameID); }
        public Matrix4x4[] GetMatrixArray(int nameID) { return GetMatrixArrayImpl(nameID); }
        public void GetFloatArray(int nameID, List<float> values) { GetFloatArrayImplList(nameID, values); }
        public void GetVectorArray(int nameID, List<Vector4> values) { GetVectorArrayImplList(nameID, values); }
        public void GetMatrixArray(int nameID, List<Matrix4x4> values) { GetMatrixArrayImplList(nameID, values); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern System.Array ExtractArrayFromList(object list);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFloatArrayImpl(int nameID, float[] values, int count);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetVectorArrayImpl(int nameID, Vector4[] values, int count);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetMatrixArrayImpl(int nameID, Matrix4x4[] values, int count);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float[] GetFloatArrayImpl(int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Vector4[] GetVectorArrayImpl(int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Matrix4x4[] GetMatrixArrayImpl(int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetFloatArrayImplList(int nameID, object values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetVectorArrayImplList(int nameID, object values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetMatrixArrayImplList(int nameID, object values);
    }
}
