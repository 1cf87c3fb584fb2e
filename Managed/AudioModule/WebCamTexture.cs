using System.Runtime.CompilerServices;

namespace TovanEngine
{
    // A capture device as WebCamTexture.devices lists it.
    public struct WebCamDevice
    {
        internal string m_Name;
        internal int m_Flags;

        public string name { get { return m_Name; } }
        public bool isFrontFacing { get { return (m_Flags & 1) != 0; } }
    }

    // A texture fed by a camera. The requested size and frame rate are what the script asks for;
    // a request of 0 x 0 takes the camera's current size when it starts playing.
    public sealed class WebCamTexture : Texture
    {
        const MethodImplOptions kInternal = MethodImplOptions.InternalCall;

        public WebCamTexture(string deviceName, int requestedWidth, int requestedHeight, int requestedFPS)
        {
            Internal_CreateWebCamTexture(this, deviceName, requestedWidth, requestedHeight, requestedFPS);
        }
        public WebCamTexture(string deviceName, int requestedWidth, int requestedHeight) : this(deviceName, requestedWidth, requestedHeight, 0) {}
        public WebCamTexture(string deviceName) : this(deviceName, 0, 0, 0) {}
        public WebCamTexture(int requestedWidth, int requestedHeight, int requestedFPS) : this("", requestedWidth, requestedHeight, requestedFPS) {}
        public WebCamTexture(int requestedWidth, int requestedHeight) : this("", requestedWidth, requestedHeight, 0) {}
        public WebCamTexture() : this("", 0, 0, 0) {}

        [MethodImpl(kInternal)] static extern void Internal_CreateWebCamTexture(WebCamTexture self, string device, int requestedWidth, int requestedHeight, int maxFramerate);

        public void Play() { INTERNAL_CALL_Play(this); }
        public void Pause() { INTERNAL_CALL_Pause(this); }
        public void Stop() { INTERNAL_CALL_Stop(this); }
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_Play(WebCamTexture self);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_Pause(WebCamTexture self);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_Stop(WebCamTexture self);

        public extern bool isPlaying { [MethodImpl(kInternal)] get; }
        public extern string deviceName { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern float requestedFPS { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern int requestedWidth { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern int requestedHeight { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public static extern WebCamDevice[] devices { [MethodImpl(kInternal)] get; }

        public Color GetPixel(int x, int y) { Color c; INTERNAL_CALL_GetPixel(this, x, y, out c); return c; }
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_GetPixel(WebCamTexture self, int x, int y, out Color value);
        public Color[] GetPixels() { return GetPixels(0, 0, width, height); }
        [MethodImpl(kInternal)] public extern Color[] GetPixels(int x, int y, int blockWidth, int blockHeight);
        public Color32[] GetPixels32() { return GetPixels32(null); }
        [MethodImpl(kInternal)] public extern Color32[] GetPixels32(Color32[] colors);

        public extern int videoRotationAngle { [MethodImpl(kInternal)] get; }
        public extern bool videoVerticallyMirrored { [MethodImpl(kInternal)] get; }
        public extern bool didUpdateThisFrame { [MethodImpl(kInternal)] get; }
    }
}
