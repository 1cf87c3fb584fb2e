using System;
using System.Runtime.CompilerServices;

namespace TovanEngine
{
    public enum MeshTopology { Triangles = 0, Quads = 2, Lines = 3, LineStrip = 4, Points = 5 }

    // Geometry built or read by scripts channel by channel. A mesh that is not readable refuses
    // channel access on this side with one logged error and answers empty arrays.
    public sealed partial class Mesh : Object
    {
        // Script channel numbers: the native vertex channels.
        const int kVertices = 0, kNormals = 1, kColors = 2, kUV = 3, kTangents = 7;
        const int kFloat = 0, kBytes = 1;

        public Mesh() { Internal_Create(this); }

        public Vector3[] vertices { get { return (Vector3[])ReadChannel(kVertices, kFloat, 3); } set { WriteChannel(kVertices, kFloat, 3, value, SafeLength(value)); } }
        public Vector3[] normals { get { return (Vector3[])ReadChannel(kNormals, kFloat, 3); } set { WriteChannel(kNormals, kFloat, 3, value, SafeLength(value)); } }
        public Vector4[] tangents { get { return (Vector4[])ReadChannel(kTangents, kFloat, 4); } set { WriteChannel(kTangents, kFloat, 4, value, SafeLength(value)); } }
        public Vector2[] uv { get { return (Vector2[])ReadChannel(kUV, kFloat, 2); } set { WriteChannel(kUV, kFloat, 2, value, SafeLength(value)); } }
        public Vector2[] uv2 { get { return (Vector2[])ReadChannel(kUV + 1, kFloat, 2); } set { WriteChannel(kUV + 1, kFloat, 2, value, SafeLength(value)); } }
        public Vector2[] uv3 { get { return (Vector2[])ReadChannel(kUV + 2, kFloat, 2); } set { WriteChannel(kUV + 2, kFloat, 2, value, SafeLength(value)); } }
        public Vector2[] uv4 { get { return (Vector2[])ReadChannel(kUV + 3, kFloat, 2); } set { WriteChannel(kUV + 3, kFloat, 2, value, SafeLength(value)); } }
        public Color[] colors { get { return (Color[])ReadChannel(kColors, kFloat, 4); } set { WriteChannel(kColors, kFloat, 4, value, SafeLength(value)); } }
        public Color32[] colors32 { get { return (Color32[])ReadChannel(kColors, kBytes, 4); } set { WriteChannel(kColors, kBytes, 4, value, SafeLength(value)); } }

        public void SetVertices(Vector3[] inVertices, int count) { WriteChannel(kVertices, kFloat, 3, inVertices, count); }
        public void GetVertices(Vector3[] outVertices) { FillChannel(kVertices, kFloat, 3, outVertices); }
        public void GetNormals(Vector3[] outNormals) { FillChannel(kNormals, kFloat, 3, outNormals); }
        public void SetUVs(int channel, Vector2[] uvs) { WriteChannel(UVChannel(channel), kFloat, 2, uvs, SafeLength(uvs)); }
        public void SetUVs(int channel, Vector3[] uvs) { WriteChannel(UVChannel(channel), kFloat, 3, uvs, SafeLength(uvs)); }
        public void SetUVs(int channel, Vector4[] uvs) { WriteChannel(UVChannel(channel), kFloat, 4, uvs, SafeLength(uvs)); }
        public void GetUVs(int channel, Vector2[] uvs) { FillChannel(UVChannel(channel), kFloat, 2, uvs); }
        public void GetUVs(int channel, Vector3[] uvs) { FillChannel(UVChannel(channel), kFloat, 3, uvs); }
        public void GetUVs(int channel, Vector4[] uvs) { FillChannel(UVChannel(channel), kFloat, 4, uvs); }

        public int[] triangles
        {
            get { return canAccess ? GetTrianglesImpl(-1) : new int[0]; }
            set { if (CheckCanAccess(kVertices)) SetTrianglesImpl(-1, value, SafeLength(value), true); }
        }

        public int[] GetTriangles(int submesh) { return canAccess ? GetTrianglesImpl(submesh) : new int[0]; }
        public int[] GetIndices(int submesh) { return canAccess ? GetIndicesImpl(submesh) : new int[0]; }
        public void SetTriangles(int[] triangles, int submesh) { SetTriangles(triangles, submesh, true); }
        public void SetTriangles(int[] triangles, int submesh, bool calculateBounds)
        {
            if (CheckCanAccess(kVertices)) SetTrianglesImpl(submesh, triangles, SafeLength(triangles), calculateBounds);
        }
        public void SetIndices(int[] indices, MeshTopology topology, int submesh) { SetIndices(indices, topology, submesh, true); }
        public void SetIndices(int[] indices, MeshTopology topology, int submesh, bool calculateBounds)
        {
            if (CheckCanAccess(kVertices)) SetIndicesImpl(submesh, (int)topology, indices, SafeLength(indices), calculateBounds);
        }
        public uint GetIndexStart(int submesh) { return (uint)GetIndexStartImpl(submesh); }
        public uint GetIndexCount(int submesh) { return (uint)GetIndexCountImpl(submesh); }

        public void RecalculateBounds() { RecalculateBoundsImpl(); }
        public void RecalculateNormals() { RecalculateNormalsImpl(); }
        public void RecalculateTangents() { RecalculateTangentsImpl(); }
        public void Clear() { ClearImpl(true); }
        public void Clear(bool keepVertexLayout) { ClearImpl(keepVertexLayout); }
        public void MarkDynamic() { MarkDynamicImpl(); }

        public void CombineMeshes(CombineInstance[] combine) { CombineMeshes(combine, true, true, false); }
        public void CombineMeshes(CombineInstance[] combine, bool mergeSubMeshes) { CombineMeshes(combine, mergeSubMeshes, true, false); }
        public void CombineMeshes(CombineInstance[] combine, bool mergeSubMeshes, bool useMatrices) { CombineMeshes(combine, mergeSubMeshes, useMatrices, false); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void CombineMeshes(CombineInstance[] combine, bool mergeSubMeshes, bool useMatrices, bool hasLightmapData);
        public void UploadMeshData(bool markNoLongerReadable) { UploadMeshDataImpl(markNoLongerReadable); }

        public extern int subMeshCount { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int vertexCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int vertexBufferCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isReadable { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        internal extern bool canAccess { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int blendShapeCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern IntPtr GetNativeVertexBufferPtr(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern IntPtr GetNativeIndexBufferPtr();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Optimize();

        [MethodImpl(MethodImplOptions.InternalCall)] public extern void ClearBlendShapes();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern string GetBlendShapeName(int shapeIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetBlendShapeIndex(string blendShapeName);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetBlendShapeFrameCount(int shapeIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetBlendShapeFrameWeight(int shapeIndex, int frameIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void GetBlendShapeFrameVertices(int shapeIndex, int frameIndex, Vector3[] deltaVertices, Vector3[] deltaNormals, Vector3[] deltaTangents);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void AddBlendShapeFrame(string shapeName, float frameWeight, Vector3[] deltaVertices, Vector3[] deltaNormals, Vector3[] deltaTangents);

        static int SafeLength(Array values) { return values != null ? values.Length : 0; }

        static int UVChannel(int channel)
        {
            if (channel < 0 || channel > 3)
                throw new ArgumentException("The uv channel must lie in [0,3]");
            return kUV + channel;
        }

        bool CheckCanAccess(int channel)
        {
            if (canAccess)
                return true;
            PrintErrorCantAccessChannel(channel);
            return false;
        }

        Array ReadChannel(int channel, int type, int dimension)
        {
            if (CheckCanAccess(channel))
                return GetAllocArrayFromChannelImpl(channel, type, dimension);
            if (channel == kColors)
                return type == kBytes ? (Array)new Color32[0] : new Color[0];
            if (dimension == 2) return new Vector2[0];
            return dimension == 3 ? (Array)new Vector3[0] : new Vector4[0];
        }

        void WriteChannel(int channel, int type, int dimension, Array values, int count)
        {
            if (CheckCanAccess(channel))
                SetArrayForChannelImpl(channel, type, dimension, values, count);
        }

        void FillChannel(int channel, int type, int dimension, Array values)
        {
            if (values == null)
                throw new ArgumentNullException("values");
            if (CheckCanAccess(channel))
                GetArrayFromChannelImpl(channel, type, dimension, values);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_Create(Mesh mono);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetArrayForChannelImpl(int channel, int format, int dim, Array values, int arraySize);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Array GetAllocArrayFromChannelImpl(int channel, int format, int dim);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetArrayFromChannelImpl(int channel, int format, int dim, Array values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int[] GetTrianglesImpl(int submesh);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int[] GetIndicesImpl(int submesh);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetTrianglesImpl(int submesh, int[] triangles, int arraySize, bool calculateBounds);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetIndicesImpl(int submesh, int topology, int[] indices, int arraySize, bool calculateBounds);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetIndexStartImpl(int submesh);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetIndexCountImpl(int submesh);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void PrintErrorCantAccessChannel(int channel);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void RecalculateBoundsImpl();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void RecalculateNormalsImpl();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void RecalculateTangentsImpl();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void ClearImpl(bool keepVertexLayout);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void MarkDynamicImpl();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void UploadMeshDataImpl(bool markNoLongerReadable);
    }
}
