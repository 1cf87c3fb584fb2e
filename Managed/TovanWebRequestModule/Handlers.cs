using System;
using System.Runtime.CompilerServices;
using System.Text;

namespace TovanEngine.Networking
{
    // The body source of a request.
    public class UploadHandler : IDisposable
    {
        // The engine's handle of the handler (not an address); must stay the first field.
        internal IntPtr m_Ptr;

        internal UploadHandler() { }
        ~UploadHandler() { InternalDestroy(); }

        public void Dispose()
        {
            InternalDestroy();
            GC.SuppressFinalize(this);
        }

        public byte[] data { get { return GetData(); } }
        public string contentType { get { return GetContentType(); } set { SetContentType(value); } }
        public float progress { get { return GetProgress(); } }

        internal virtual byte[] GetData() { return null; }
        internal virtual string GetContentType() { return "text/plain"; }
        internal virtual void SetContentType(string newContentType) { }
        internal virtual float GetProgress() { return 0.5f; }

        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void InternalCreateRaw(byte[] data);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void InternalDestroy();
    }

    public sealed class UploadHandlerRaw : UploadHandler
    {
        public UploadHandlerRaw(byte[] data) { InternalCreateRaw(data); }

        internal override byte[] GetData() { return InternalGetData(); }
        internal override string GetContentType() { return InternalGetContentType(); }
        internal override void SetContentType(string newContentType) { InternalSetContentType(newContentType); }
        internal override float GetProgress() { return InternalGetProgress(); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern byte[] InternalGetData();
        [MethodImpl(MethodImplOptions.InternalCall)] extern string InternalGetContentType();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void InternalSetContentType(string newContentType);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float InternalGetProgress();
    }

    // The sink of a request's response body.
    public class DownloadHandler : IDisposable
    {
        // The engine's handle of the handler (not an address); must stay the first field.
        internal IntPtr m_Ptr;

        internal DownloadHandler() { }
        ~DownloadHandler() { InternalDestroy(); }

        public void Dispose()
        {
            InternalDestroy();
            GC.SuppressFinalize(this);
        }

        public extern bool isDone { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public byte[] data { get { return GetData(); } }
        public string text { get { return GetText(); } }

        protected virtual byte[] GetData() { return null; }

        protected virtual string GetText()
        {
            byte[] bytes = GetData();
            return bytes != null && bytes.Length > 0 ? Encoding.UTF8.GetString(bytes, 0, bytes.Length) : "";
        }

        // Called by the engine on the main thread, for handlers scripts write themselves.
        protected virtual bool ReceiveData(byte[] data, int dataLength) { return true; }
        protected virtual void ReceiveContentLength(int contentLength) { }
        protected virtual void CompleteContent() { }
        protected virtual float GetProgress() { return 0.0f; }

        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void InternalCreateBuffer();
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void InternalCreateScript();
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void InternalCreateVFS(string path);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void InternalCreateAssetBundle(string url, uint crc);
        internal void InternalCreateAssetBundleCached(string url, string name, Hash128 hash, uint crc)
        {
            INTERNAL_CALL_InternalCreateAssetBundleCached(this, url, name, ref hash, crc);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_InternalCreateAssetBundleCached(DownloadHandler self, string url, string name, ref Hash128 hash, uint crc);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void InternalDestroy();
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern string GetContentType();
    }

    public sealed class DownloadHandlerBuffer : DownloadHandler
    {
        public DownloadHandlerBuffer() { InternalCreateBuffer(); }

        protected override byte[] GetData() { return InternalGetData(); }

        public static string GetContent(TovanWebRequest www) { return www.downloadHandler.text; }

        [MethodImpl(MethodImplOptions.InternalCall)] extern byte[] InternalGetData();
    }

    // A handler whose bytes a script receives through ReceiveData, in chunks of at most the
    // preallocated array's length when one is given (the same array every call).
    public class DownloadHandlerScript : DownloadHandler
    {
        public DownloadHandlerScript() { InternalCreateScript(); }

        public DownloadHandlerScript(byte[] preallocatedBuffer)
        {
            if (preallocatedBuffer == null || preallocatedBuffer.Length < 1)
                throw new ArgumentException("Cannot create a preallocated-buffer DownloadHandlerScript backed by a null or zero-length array");
            InternalCreateScript();
            InternalSetPreallocatedBuffer(preallocatedBuffer);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void InternalSetPreallocatedBuffer(byte[] buffer);
    }

    // A handler that writes the body to a file.
    public sealed class DownloadHandlerFile : DownloadHandler
    {
        public DownloadHandlerFile(string path) { InternalCreateVFS(path); }

        protected override byte[] GetData() { throw new NotSupportedException("Raw data access is not supported"); }
        protected override string GetText() { throw new NotSupportedException("String access is not supported"); }

        public extern bool removeFileOnAbort
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }
}
