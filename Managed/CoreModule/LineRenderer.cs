using System;
using System.Runtime.CompilerServices;

namespace TovanEngine
{
    public enum LineAlignment { View = 0, Local = 1 }
    public enum LineTextureMode { Stretch = 0, Tile = 1, DistributePerSegment = 2, RepeatPerSegment = 3 }

    // A renderer that draws a polyline through its positions as a strip facing the viewer.
    public sealed partial class LineRenderer : Renderer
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

        public extern int positionCount { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern bool useWorldSpace { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern bool loop { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }

        public void SetPosition(int index, Vector3 position) { INTERNAL_CALL_SetPosition(this, index, ref position); }
        public Vector3 GetPosition(int index) { Vector3 value; INTERNAL_CALL_GetPosition(this, index, out value); return value; }

        [MethodImpl(kInternal)] public extern void SetPositions(Vector3[] positions);
        [MethodImpl(kInternal)] public extern int GetPositions(Vector3[] positions);
        [MethodImpl(kInternal)] public extern void Simplify(float tolerance);

        [MethodImpl(kInternal)] extern void INTERNAL_get_startColor(out Color value);
        [MethodImpl(kInternal)] extern void INTERNAL_set_startColor(ref Color value);
        [MethodImpl(kInternal)] extern void INTERNAL_get_endColor(out Color value);
        [MethodImpl(kInternal)] extern void INTERNAL_set_endColor(ref Color value);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_SetPosition(LineRenderer self, int index, ref Vector3 position);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_GetPosition(LineRenderer self, int index, out Vector3 value);
    }
}
