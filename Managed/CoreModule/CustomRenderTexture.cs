using System;
using System.Runtime.CompilerServices;

namespace TovanEngine
{
    public enum CustomRenderTextureInitializationSource { TextureAndColor = 0, Material = 1 }
    public enum CustomRenderTextureUpdateMode { OnLoad = 0, Realtime = 1, OnDemand = 2 }
    public enum CustomRenderTextureUpdateZoneSpace { Normalized = 0, Pixel = 1 }

    // A render texture drawn by shaders: initialised, then updated in zones by its manager.
    public sealed partial class CustomRenderTexture
    {
        public extern Texture initializationTexture { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern CustomRenderTextureInitializationSource initializationSource { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public Color initializationColor
        {
            get { Color value; INTERNAL_get_initializationColor(out value); return value; }
            set { INTERNAL_set_initializationColor(ref value); }
        }
        public extern CustomRenderTextureUpdateMode updateMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern CustomRenderTextureUpdateMode initializationMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern CustomRenderTextureUpdateZoneSpace updateZoneSpace { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int shaderPass { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern uint cubemapFaceMask { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool doubleBuffered { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool wrapUpdateZones { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public void SetUpdateZones(CustomRenderTextureUpdateZone[] updateZones)
        {
            if (updateZones == null)
                throw new ArgumentNullException("updateZones");
            SetUpdateZonesInternal(updateZones);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void ClearUpdateZones();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Update(int count);
        public void Update() { Update(1); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Initialize();

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_initializationColor(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_initializationColor(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SetUpdateZonesInternal(CustomRenderTextureUpdateZone[] updateZones);
    }
}
