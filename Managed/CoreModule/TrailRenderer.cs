using System;
using System.Runtime.CompilerServices;

namespace TovanEngine
{
    // A renderer that draws the path its game object moved along, each point fading out after time.
    public sealed partial class TrailRenderer : Renderer
    {
        const MethodImplOptions kInternal = MethodImplOptions.InternalCall;

        public extern float widthMultiplier { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern float startWidth { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern float endWidth { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern AnimationCurve widthCurve { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern Gradient colorGradient { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern int numCornerVertices { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern int numCapVertices { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern LineAlignment alignment { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern LineTextureMode textureMode { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern bool generateLightingData { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }

        public Color startColor
        {
            get { Color value; INTERNAL_get_startColor(out value); return value; }
            set { INTERNAL_set_startColor(ref value); }
        }
        public Color endColor
        {
            get { Color value; INTERNAL_get_endColor(out value); return value; }
            set { INTERNAL_set_endColor(ref value); }
        }

        public extern float time { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern float minVertexDistance { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern bool autodestruct { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern int positionCount { [MethodImpl(kInternal)] get; }

        public Vector3 GetPosition(int index) { Vector3 value; INTERNAL_CALL_GetPosition(this, index, out value); return value; }

        [MethodImpl(kInternal)] public extern void Clear();
        [MethodImpl(kInternal)] public extern int GetPositions(Vector3[] positions);

        [MethodImpl(kInternal)] extern void INTERNAL_get_startColor(out Color value);
        [MethodImpl(kInternal)] extern void INTERNAL_set_startColor(ref Color value);
        [MethodImpl(kInternal)] extern void INTERNAL_get_endColor(out Color value);
        [MethodImpl(kInternal)] extern void INTERNAL_set_endColor(ref Color value);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_GetPosition(TrailRenderer self, int index, out Vector3 value);
    }
}
