using System;
using System.Runtime.CompilerServices;
using TovanEngine.Rendering;

namespace TovanEngine.Rendering
{
    public enum GraphicsTier { Tier1 = 0, Tier2 = 1, Tier3 = 2 }
    public enum RenderBufferLoadAction { Load = 0, Clear = 1, DontCare = 2 }
    public enum RenderBufferStoreAction { Store = 0, DontCare = 1, Resolve = 2, StoreAndResolve = 3 }

    // The load and store actions a script sets on a render buffer for its next binding, and its
    // native pointer. A buffer of a released or destroyed render texture reads 0 and takes nothing.
    public static partial class RenderBufferHelper
    {
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int GetLoadAction(ref RenderBuffer b);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetLoadAction(ref RenderBuffer b, int a);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int GetStoreAction(ref RenderBuffer b);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetStoreAction(ref RenderBuffer b, int a);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void INTERNAL_CALL_GetNativeRenderBufferPtr(ref RenderBuffer b, out IntPtr value);
    }
}

namespace TovanEngine
{
    public partial struct RenderBuffer
    {
        internal RenderBufferLoadAction loadAction
        {
            get { return (RenderBufferLoadAction)RenderBufferHelper.GetLoadAction(ref this); }
            set { RenderBufferHelper.SetLoadAction(ref this, (int)value); }
        }
        internal RenderBufferStoreAction storeAction
        {
            get { return (RenderBufferStoreAction)RenderBufferHelper.GetStoreAction(ref this); }
            set { RenderBufferHelper.SetStoreAction(ref this, (int)value); }
        }
        public IntPtr GetNativeRenderBufferPtr() { IntPtr p; RenderBufferHelper.INTERNAL_CALL_GetNativeRenderBufferPtr(ref this, out p); return p; }
    }

    // Graphics calls that reach the device at once: blits, procedural draws, command buffers,
    // the active buffers and tier, the back buffer and random-write targets.
    public partial class Graphics
    {
        const MethodImplOptions kInternal = MethodImplOptions.InternalCall;

        public static int maxDrawMeshInstanceCount { get { return Internal_GetMaxDrawMeshInstanceCount(); } }
        public static extern GraphicsTier activeTier { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public static RenderBuffer activeColorBuffer { get { RenderBuffer b; GetActiveColorBuffer(out b); return b; } }
        public static RenderBuffer activeDepthBuffer { get { RenderBuffer b; GetActiveDepthBuffer(out b); return b; } }

        [MethodImpl(kInternal)] public static extern void Blit(Texture source, RenderTexture dest);
        public static void Blit(Texture source, RenderTexture dest, Vector2 scale, Vector2 offset) { INTERNAL_CALL_Blit(source, dest, ref scale, ref offset); }
        public static void Blit(Texture source, RenderTexture dest, Material mat, int pass)
        {
            Vector2 scale = new Vector2 { x = 1, y = 1 };
            Vector2 offset = new Vector2();
            INTERNAL_CALL_Internal_BlitMaterial(source, dest, mat, pass, true, ref scale, ref offset);
        }
        public static void Blit(Texture source, RenderTexture dest, Material mat) { Blit(source, dest, mat, -1); }
        public static void Blit(Texture source, Material mat) { Blit(source, null, mat, -1); }
        public static void BlitMultiTap(Texture source, RenderTexture dest, Material mat, params Vector2[] offsets) { Internal_BlitMultiTap(source, dest, mat, offsets); }

        [MethodImpl(kInternal)] public static extern void DrawProcedural(MeshTopology topology, int vertexCount, int instanceCount);
        public static void DrawProcedural(MeshTopology topology, int vertexCount) { DrawProcedural(topology, vertexCount, 1); }
        [MethodImpl(kInternal)] public static extern void ExecuteCommandBuffer(CommandBuffer buffer);
        public static void SetRenderTarget(RenderTexture rt)
        {
            if (rt == null)
                Internal_SetNullRT();
            else
                RenderTexture.active = rt;
        }
        public static void SetRandomWriteTarget(int index, RenderTexture uav) { Internal_SetRandomWriteTargetRT(index, uav); }
        [MethodImpl(kInternal)] public static extern void ClearRandomWriteTargets();

        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_Blit(Texture source, RenderTexture dest, ref Vector2 scale, ref Vector2 offset);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_Internal_BlitMaterial(Texture source, RenderTexture dest, Material mat, int pass, bool setRT,
                                                                                      ref Vector2 scale, ref Vector2 offset);
        [MethodImpl(kInternal)] static extern void Internal_BlitMultiTap(Texture source, RenderTexture dest, Material mat, Vector2[] offsets);
        [MethodImpl(kInternal)] static extern int Internal_GetMaxDrawMeshInstanceCount();
        [MethodImpl(kInternal)] static extern void GetActiveColorBuffer(out RenderBuffer res);
        [MethodImpl(kInternal)] static extern void GetActiveDepthBuffer(out RenderBuffer res);
        [MethodImpl(kInternal)] static extern void Internal_SetNullRT();
        [MethodImpl(kInternal)] static extern void Internal_SetRandomWriteTargetRT(int index, RenderTexture uav);
        [MethodImpl(kInternal)] internal static extern Array ExtractArrayFromList(object list);
    }

    public sealed partial class GL
    {
        public static void Viewport(Rect pixelRect) { INTERNAL_CALL_Viewport(ref pixelRect); }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void ClearWithSkybox(bool clearDepth, Camera camera);
        public static Matrix4x4 GetGPUProjectionMatrix(Matrix4x4 proj, bool renderIntoTexture)
        {
            Matrix4x4 m;
            INTERNAL_CALL_GetGPUProjectionMatrix(ref proj, renderIntoTexture, out m);
            return m;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Viewport(ref Rect pixelRect);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetGPUProjectionMatrix(ref Matrix4x4 proj, bool renderIntoTexture, out Matrix4x4 value);
    }
}
