using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace TovanEngine
{
    // Array properties of a material: written into the material's own data (capped at 1023
    // elements, and at the first size a name was given), read from its built sheet as stored.
    public partial class Material
    {
        public void SetFloatArray(int nameID, float[] values) { SetFloatArrayImpl(nameID, values, values == null ? 0 : values.Length); }
        public void SetFloatArray(string name, float[] values) { SetFloatArray(Shader.PropertyToID(name), values); }
        public void SetFloatArray(int nameID, List<float> values) { SetFloatArrayImpl(nameID, (float[])ExtractArrayFromList(values), values == null ? 0 : values.Count); }
        public void SetVectorArray(int nameID, Vector4[] values) { SetVectorArrayImpl(nameID, values, values == null ? 0 : values.Length); }
        public void SetVectorArray(string name, Vector4[] values) { SetVectorArray(Shader.PropertyToID(name), values); }
        public void SetVectorArray(int nameID, List<Vector4> values) { SetVectorArrayImpl(nameID, (Vector4[])ExtractArrayFromList(values), values == null ? 0 : values.Count); }
        public void SetColorArray(int nameID, Color[] values) { SetColorArrayImpl(nameID, values, values == null ? 0 : values.Length); }
        public void SetColorArray(string name, Color[] values) { SetColorArray(Shader.PropertyToID(name), values); }
        public void SetColorArray(int nameID, List<Color> values) { SetColorArrayImpl(nameID, (Color[])ExtractArrayFromList(values), values == null ? 0 : values.Count); }
        public void SetMatrixArray(int nameID, Matrix4x4[] values) { SetMatrixArrayImpl(nameID, values, values == null ? 0 : values.Length); }
        public void SetMatrixArray(string name, Matrix4x4[] values) { SetMatrixArray(Shader.PropertyToID(name), values); }
        public void SetMatrixArray(int nameID, List<Matrix4x4> values) { SetMatrixArrayImpl(nameID, (Matrix4x4[])ExtractArrayFromList(values), values == null ? 0 : values.Count); }

        public float[] GetFloatArray(int nameID) { return GetFloatArrayImpl(nameID); }
        public float[] GetFloatArray(string name) { return GetFloatArrayImpl(Shader.PropertyToID(name)); }
        public Vector4[] GetVectorArray(int nameID) { return GetVectorArrayImpl(nameID); }
        public Vector4[] GetVectorArray(string name) { return GetVectorArrayImpl(Shader.PropertyToID(name)); }
        public Color[] GetColorArray(int nameID) { return GetColorArrayImpl(nameID); }
        public Color[] GetColorArray(string name) { return GetColorArrayImpl(Shader.PropertyToID(name)); }
        public Matrix4x4[] GetMatrixArray(int nameID) { return GetMatrixArrayImpl(nameID); }
        public Matrix4x4[] GetMatrixArray(string name) { return GetMatrixArrayImpl(Shader.PropertyToID(name)); }
        public void GetFloatArray(int nameID, List<float> values) { GetFloatArrayImplList(nameID, values); }
        public void GetVectorArray(int nameID, List<Vector4> values) { GetVectorArrayImplList(nameID, values); }
        public void GetColorArray(int nameID, List<Color> values) { GetColorArrayImplList(nameID, values); }
        public void GetMatrixArray(int nameID, List<Matrix4x4> values) { GetMatrixArrayImplList(nameID, values); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern System.Array ExtractArrayFromList(object list);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFloatArrayImpl(int nameID, float[] values, int count);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetVectorArrayImpl(int nameID, Vector4[] values, int count);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetColorArrayImpl(int nameID, Color[] values, int count);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetMatrixArrayImpl(int nameID, Matrix4x4[] values, int count);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float[] GetFloatArrayImpl(int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Vector4[] GetVectorArrayImpl(int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Color[] GetColorArrayImpl(int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Matrix4x4[] GetMatrixArrayImpl(int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetFloatArrayImplList(int nameID, object values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetVectorArrayImplList(int nameID, object values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetColorArrayImplList(int nameID, object values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetMatrixArrayImplList(int nameID, object values);
    }
}
