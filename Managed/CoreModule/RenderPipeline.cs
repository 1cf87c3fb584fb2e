// The script side of a render pipeline: the asset the graphics settings name, the pipeline it
// creates, and the manager the engine calls to render cameras through it.
using System;
using TovanEngine;

namespace TovanEngine.Experimental.Rendering
{
    public interface IRenderPipeline : IDisposable
    {
        bool disposed { get; }
        void Render(ScriptableRenderContext renderContext, Camera[] cameras);
    }

    public interface IRenderPipelineAsset
    {
        void DestroyCreatedInstances();
        IRenderPipeline CreatePipeline();
    }

    public abstract class RenderPipeline : IRenderPipeline
    {
        public bool disposed { get; private set; }

        public virtual void Render(ScriptableRenderContext renderContext, Camera[] cameras)
        {
            if (disposed)
                throw new ObjectDisposedException(string.Format("{0} has been disposed. Do not call Render on disposed RenderLoops.", this));
        }

        public virtual void Dispose() { disposed = true; }
    }

    public abstract class RenderPipelineAsset : ScriptableObject, IRenderPipelineAsset
    {
        IRenderPipeline m_Instance;

        public IRenderPipeline CreatePipeline()
        {
            if (m_Instance == null || m_Instance.disposed)
                m_Instance = InternalCreatePipeline();
            return m_Instance;
        }

        public void DestroyCreatedInstances()
        {
            if (m_Instance != null)
                m_Instance.Dispose();
            m_Instance = null;
        }

        protected abstract IRenderPipeline InternalCreatePipeline();

        public virtual Material GetDefaultMaterial() { return null; }
        public virtual Material GetDefaultParticleMaterial() { return null; }
        public virtual Material GetDefaultLineMaterial() { return null; }
        public virtual Material GetDefaultTerrainMaterial() { return null; }
        public virtual Material GetDefaultUIMaterial() { return null; }
        public virtual Material GetDefaultUIOverdrawMaterial() { return null; }
        public virtual Material GetDefaultUIETC1SupportedMaterial() { return null; }
        public virtual Material GetDefault2DMaterial() { return null; }

        protected virtual void OnValidate() { DestroyCreatedInstances(); }
        protected virtual void OnDisable() { DestroyCreatedInstances(); }
    }

    public static class RenderPipelineManager
    {
        static IRenderPipelineAsset s_CurrentAsset;

        public static IRenderPipeline currentPipeline { get; private set; }

        // Called by the engine when the graphics settings' asset changes.
        internal static void CleanupRenderPipeline()
        {
            if (s_CurrentAsset != null)
                s_CurrentAsset.DestroyCreatedInstances();
            s_CurrentAsset = null;
            currentPipeline = null;
        }

        // Called by the engine for the cameras of a frame; loopPtr is the render context's handle,
        // valid for this call only.
        // The asset arrives as an object: the engine passes whatever the settings name (or null).
        internal static void DoRenderLoop_Internal(object pipeline, Camera[] cameras, IntPtr loopPtr)
        {
            if (!PrepareRenderPipeline(pipeline as IRenderPipelineAsset))
                return;
            currentPipeline.Render(new ScriptableRenderContext(loopPtr), cameras);
        }

        static bool PrepareRenderPipeline(IRenderPipelineAsset pipe)
        {
            if (!ReferenceEquals(s_CurrentAsset, pipe))
            {
                if (s_CurrentAsset != null)
                    CleanupRenderPipeline();
                s_CurrentAsset = pipe;
            }
            if (s_CurrentAsset != null && (currentPipeline == null || currentPipeline.disposed))
                currentPipeline = s_CurrentAsset.CreatePipeline();
            return currentPipeline != null;
        }
    }
}

namespace TovanEngine
{
    public sealed partial class Camera
    {
        // Makes the camera the current one and sets its rendering state up, for a script pipeline.
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern void SetupCurrent(Camera cur);
    }
}
