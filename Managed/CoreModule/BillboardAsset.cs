using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace TovanEngine
{
    // A flat stand-in for a distant object: a quad outline, the atlas rectangles of its images
    // seen from different headings, its size and the material that draws it.
    public sealed partial class BillboardAsset : Object
    {
        const MethodImplOptions kInternal = MethodImplOptions.InternalCall;

        public BillboardAsset() { Internal_Create(this); }

        public extern float width { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern float height { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern float bottom { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern int imageCount { [MethodImpl(kInternal)] get; }
        public extern int vertexCount { [MethodImpl(kInternal)] get; }
        public extern int indexCount { [MethodImpl(kInternal)] get; }
        public extern Material material { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }

        [MethodImpl(kInternal)] public extern Vector4[] GetImageTexCoords();
        public void GetImageTexCoords(List<Vector4> imageTexCoords) { GetImageTexCoordsInternal(imageTexCoords); }
        [MethodImpl(kInternal)] public extern void SetImageTexCoords(Vector4[] imageTexCoords);
        public void SetImageTexCoords(List<Vector4> imageTexCoords) { SetImageTexCoordsInternalList(imageTexCoords); }

        [MethodImpl(kInternal)] public extern Vector2[] GetVertices();
        public void GetVertices(List<Vector2> vertices) { GetVerticesInternal(vertices); }
        [MethodImpl(kInternal)] public extern void SetVertices(Vector2[] vertices);
        public void SetVertices(List<Vector2> vertices) { SetVerticesInternalList(vertices); }

        [MethodImpl(kInternal)] public extern ushort[] GetIndices();
        public void GetIndices(List<ushort> indices) { GetIndicesInternal(indices); }
        [MethodImpl(kInternal)] public extern void SetIndices(ushort[] indices);
        public void SetIndices(List<ushort> indices) { SetIndicesInternalList(indices); }

        [MethodImpl(kInternal)] public extern void MakeMaterialProperties(MaterialPropertyBlock properties, Camera camera);

        [MethodImpl(kInternal)] static extern void Internal_Create(BillboardAsset obj);
        [MethodImpl(kInternal)] extern void GetImageTexCoordsInternal(object list);
        [MethodImpl(kInternal)] extern void SetImageTexCoordsInternalList(object list);
        [MethodImpl(kInternal)] extern void GetVerticesInternal(object list);
        [MethodImpl(kInternal)] extern void SetVerticesInternalList(object list);
        [MethodImpl(kInternal)] extern void GetIndicesInternal(object list);
        [MethodImpl(kInternal)] extern void SetIndicesInternalList(object list);
    }

    // A renderer that draws one billboard asset at its game object's position.
    public sealed partial class BillboardRenderer : Renderer
    {
        public extern BillboardAsset billboard { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }
}
