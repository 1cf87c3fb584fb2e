using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Text;

namespace TovanEngine.Networking
{
    // One HTTP, HTTPS or file:// request. Settings may change until SendWebRequest; the request
    // then runs in the background and its operation completes on the main thread.
    public class TovanWebRequest : IDisposable
    {
        // The engine's handle of the request (not an address); must stay the first field.
        internal IntPtr m_Ptr;

        public const string kHttpVerbGET = "GET";
        public const string kHttpVerbHEAD = "HEAD";
        public const string kHttpVerbPOST = "POST";
        public const string kHttpVerbPUT = "PUT";
        public const string kHttpVerbCREATE = "CREATE";
        public const string kHttpVerbDELETE = "DELETE";

        public bool disposeDownloadHandlerOnDispose { get; set; }
        public bool disposeUploadHandlerOnDispose { get; set; }

        public TovanWebRequest()
        {
            InternalCreate();
            method = kHttpVerbGET;
            disposeDownloadHandlerOnDispose = true;
            disposeUploadHandlerOnDispose = true;
        }

        public TovanWebRequest(string url) : this() { this.url = url; }
        public TovanWebRequest(string url, string method) : this(url) { this.method = method; }

        public TovanWebRequest(string url, string method, DownloadHandler downloadHandler, UploadHandler uploadHandler) : this(url, method)
        {
            this.downloadHandler = downloadHandler;
            this.uploadHandler = uploadHandler;
        }

        ~TovanWebRequest() { InternalDestroy(); }

        public void Dispose()
        {
            if (m_Ptr != IntPtr.Zero)
            {
                DownloadHandler download = disposeDownloadHandlerOnDispose ? downloadHandler : null;
                UploadHandler upload = disposeUploadHandlerOnDispose ? uploadHandler : null;
                if (download != null)
                    download.Dispose();
                if (upload != null)
                    upload.Dispose();
            }
            InternalDestroy();
            GC.SuppressFinalize(this);
        }

        public static TovanWebRequest Get(string uri)
        {
            return new TovanWebRequest(uri, kHttpVerbGET, new DownloadHandlerBuffer(), null);
        }

        public static TovanWebRequest Head(string uri) { return new TovanWebRequest(uri, kHttpVerbHEAD); }
        public static TovanWebRequest Delete(string uri) { return new TovanWebRequest(uri, kHttpVerbDELETE); }

        public static TovanWebRequest Put(string uri, byte[] bodyData)
        {
            return new TovanWebRequest(uri, kHttpVerbPUT, new DownloadHandlerBuffer(), new UploadHandlerRaw(bodyData));
        }

        public static TovanWebRequest Put(string uri, string bodyData) { return Put(uri, Encoding.UTF8.GetBytes(bodyData)); }

        public static TovanWebRequest Post(string uri, string postData)
        {
            TovanWebRequest request = new TovanWebRequest(uri, kHttpVerbPOST);
            byte[] data = string.IsNullOrEmpty(postData) ? null : Encoding.UTF8.GetBytes(WWWTranscoder.URLEncode(postData));
            request.uploadHandler = new UploadHandlerRaw(data);
            request.uploadHandler.contentType = "application/x-www-form-urlencoded";
            request.downloadHandler = new DownloadHandlerBuffer();
            return request;
        }

        public TovanWebRequestAsyncOperation SendWebRequest()
        {
            TovanWebRequestAsyncOperation operation = InternalBegin();
            if (operation != null)
                operation.webRequest = this;
            return operation;
        }

        public void Abort() { InternalAbort(); }

        public string method
        {
            get
            {
                switch (InternalGetMethod())
                {
                    case 0: return kHttpVerbGET;
                    case 1: return kHttpVerbPOST;
                    case 2: return kHttpVerbPUT;
                    case 3: return kHttpVerbHEAD;
                    default: return InternalGetCustomMethod();
                }
            }
            set
            {
                if (string.IsNullOrEmpty(value))
                    throw new ArgumentException("Cannot set a TovanWebRequest's method to an empty or null string");
                switch (value.ToUpper())
                {
                    case kHttpVerbGET: InternalSetMethod(0); break;
                    case kHttpVerbPOST: InternalSetMethod(1); break;
                    case kHttpVerbPUT: InternalSetMethod(2); break;
                    case kHttpVerbHEAD: InternalSetMethod(3); break;
                    default: InternalSetCustomMethod(value.ToUpper()); break;
                }
            }
        }

        public string url
        {
            get { return InternalGetUrl(); }
            set { InternalSetUrl(value); }
        }

        public Dictionary<string, string> GetResponseHeaders()
        {
            string[] keys = InternalGetResponseHeaderKeys();
            if (keys == null)
                return null;
            Dictionary<string, string> headers = new Dictionary<string, string>(keys.Length, StringComparer.OrdinalIgnoreCase);
            foreach (string key in keys)
                headers[key] = GetResponseHeader(key);
            return headers;
        }

        public void SetRequestHeader(string name, string value)
        {
            if (string.IsNullOrEmpty(name))
                throw new ArgumentException("Cannot set a Request Header with a null or empty name");
            if (value == null)
                throw new ArgumentException("Cannot set a Request header with a null");
            InternalSetRequestHeader(name, value);
        }

        public extern long responseCode { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isModifiable { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isDone { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isNetworkError { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isHttpError { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern string error { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float uploadProgress { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float downloadProgress { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern ulong uploadedBytes { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern ulong downloadedBytes { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int redirectLimit { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool chunkedTransfer { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool useHttpContinue { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int timeout { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern UploadHandler uploadHandler { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern DownloadHandler downloadHandler { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void InternalCreate();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void InternalDestroy();
        [MethodImpl(MethodImplOptions.InternalCall)] extern TovanWebRequestAsyncOperation InternalBegin();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void InternalAbort();
        [MethodImpl(MethodImplOptions.InternalCall)] extern int InternalGetMethod();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void InternalSetMethod(int method);
        [MethodImpl(MethodImplOptions.InternalCall)] extern string InternalGetCustomMethod();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void InternalSetCustomMethod(string verb);
        [MethodImpl(MethodImplOptions.InternalCall)] extern string InternalGetUrl();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void InternalSetUrl(string url);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void InternalSetRequestHeader(string name, string value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern string GetRequestHeader(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern string GetResponseHeader(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] extern string[] InternalGetResponseHeaderKeys();
        [MethodImpl(MethodImplOptions.InternalCall)] extern int InternalGetError();
    }

    // The operation a coroutine yields on; it completes when its request does.
    public class TovanWebRequestAsyncOperation : AsyncOperation
    {
        public TovanWebRequest webRequest { get; internal set; }
    }

    // Form encoding of a POST body given as text.
    internal static class WWWTranscoder
    {
        public static string URLEncode(string text)
        {
            StringBuilder encoded = new StringBuilder();
            foreach (byte b in Encoding.UTF8.GetBytes(text))
            {
                char c = (char)b;
                if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '*' || c == '=' || c == '&')
                    encoded.Append(c);
                else if (c == ' ')
                    encoded.Append('+');
                else
                    encoded.Append('%').Append(((int)b).ToString("X2"));
            }
            return encoded.ToString();
        }
    }
}
