using System;
using System.Collections;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Text;
using TovanEngine.Networking;

namespace TovanEngine
{
    // The older download class, kept for scripts written against it: a TovanWebRequest with an
    // in-memory body, started at construction. A coroutine yields on it until the download is
    // done.
    public class WWW : IEnumerator, IDisposable
    {
        TovanWebRequest m_Request;
        AssetBundle m_AssetBundle;

        public WWW(string url)
        {
            m_Request = TovanWebRequest.Get(url);
            m_Request.SendWebRequest();
        }

        public WWW(string url, byte[] postData) : this(url, postData, null) { }

        public WWW(string url, byte[] postData, Dictionary<string, string> headers)
        {
            m_Request = new TovanWebRequest(url, postData == null ? TovanWebRequest.kHttpVerbGET : TovanWebRequest.kHttpVerbPOST,
                                            new DownloadHandlerBuffer(), postData == null ? null : new UploadHandlerRaw(postData));
            if (headers != null)
                foreach (KeyValuePair<string, string> header in headers)
                    m_Request.SetRequestHeader(header.Key, header.Value);
            m_Request.SendWebRequest();
        }

        public string url { get { return m_Request.url; } }
        public bool isDone { get { return m_Request.isDone; } }
        public float progress { get { float p = m_Request.downloadProgress; return p < 0 ? 0 : p; } }
        public float uploadProgress { get { float p = m_Request.uploadProgress; return p < 0 ? 0 : p; } }
        public int bytesDownloaded { get { return (int)m_Request.downloadedBytes; } }

        // Null while running and after success; "<code> <reason>" for an HTTP error.
        public string error
        {
            get
            {
                if (!m_Request.isDone)
                    return null;
                if (m_Request.isNetworkError)
                    return m_Request.error;
                long code = m_Request.responseCode;
                if (code >= 400)
                    return code + " " + StatusText(code);
                return null;
            }
        }

        public byte[] bytes
        {
            get
            {
                if (!WaitUntilDoneIfPossible())
                    return new byte[0];
                byte[] data = m_Request.downloadHandler.data;
                return data ?? new byte[0];
            }
        }

        public string text
        {
            get
            {
                byte[] data = bytes;
                return data.Length > 0 ? Encoding.UTF8.GetString(data, 0, data.Length) : "";
            }
        }

        public Dictionary<string, string> responseHeaders
        {
            get
            {
                Dictionary<string, string> headers = new Dictionary<string, string>();
                if (!isDone)
                    return headers;
                Dictionary<string, string> response = m_Request.GetResponseHeaders();
                if (response != null)
                    foreach (KeyValuePair<string, string> pair in response)
                        headers[pair.Key.ToUpper()] = pair.Value;
                return headers;
            }
        }

        // The bundle the download holds, loaded from its bytes on the first read.
        public AssetBundle assetBundle
        {
            get
            {
                if (m_AssetBundle == null && WaitUntilDoneIfPossible() && error == null)
                    m_AssetBundle = AssetBundle.LoadFromMemory(m_Request.downloadHandler.data);
                return m_AssetBundle;
            }
        }

        // A new texture of the downloaded image each time it is read.
        public Texture2D texture { get { return CreateTextureFromDownloadedData(false); } }
        public Texture2D textureNonReadable { get { return CreateTextureFromDownloadedData(true); } }

        public void LoadImageIntoTexture(Texture2D texture)
        {
            if (texture == null)
                throw new ArgumentNullException("texture");
            if (WaitUntilDoneIfPossible())
                texture.LoadImage(m_Request.downloadHandler.data, false);
        }

        public AudioClip GetAudioClip() { return GetAudioClip(true, false, AudioType.UNKNOWN); }
        public AudioClip GetAudioClip(bool threeD) { return GetAudioClip(threeD, false, AudioType.UNKNOWN); }
        public AudioClip GetAudioClip(bool threeD, bool stream) { return GetAudioClip(threeD, stream, AudioType.UNKNOWN); }

        public AudioClip GetAudioClip(bool threeD, bool stream, AudioType audioType)
        {
            return WebRequestWWW.InternalCreateAudioClipUsingDH(m_Request.downloadHandler, m_Request.url, stream, false, audioType);
        }

        // A new movie texture that plays the download as it arrives (a new one on every call).
        public MovieTexture GetMovieTexture()
        {
            return (MovieTexture)WebRequestWWW.InternalCreateMovieTextureUsingDH(m_Request.downloadHandler);
        }

        public void Dispose()
        {
            if (m_Request != null)
            {
                m_Request.Dispose();
                m_Request = null;
            }
        }

        Texture2D CreateTextureFromDownloadedData(bool markNonReadable)
        {
            if (!WaitUntilDoneIfPossible())
                return new Texture2D(2, 2);
            Texture2D texture = new Texture2D(2, 2);
            byte[] data = m_Request.downloadHandler.data;
            if (data != null)
                texture.LoadImage(data, markNonReadable);
            return texture;
        }

        bool WaitUntilDoneIfPossible()
        {
            if (m_Request.isDone)
                return true;
            Debug.LogError("You are trying to load data from a www stream which has not completed the download yet.\n" +
                           "You need to yield the download or wait until isDone returns true.");
            return false;
        }

        static string StatusText(long code)
        {
            switch (code)
            {
                case 400: return "Bad Request";
                case 401: return "Unauthorized";
                case 402: return "Payment Required";
                case 403: return "Forbidden";
                case 404: return "Not Found";
                case 405: return "Method Not Allowed";
                case 406: return "Not Acceptable";
                case 407: return "Proxy Authentication Required";
                case 408: return "Request Timeout";
                case 409: return "Conflict";
                case 410: return "Gone";
                case 411: return "Length Required";
                case 412: return "Precondition Failed";
                case 413: return "Request Entity Too Large";
                case 414: return "Request-URI Too Long";
                case 415: return "Unsupported Media Type";
                case 416: return "Requested Range Not Satisfiable";
                case 417: return "Expectation Failed";
                case 500: return "Internal Server Error";
                case 501: return "Not Implemented";
                case 502: return "Bad Gateway";
                case 503: return "Service Unavailable";
                case 504: return "Gateway Timeout";
                case 505: return "HTTP Version Not Supported";
                default: return "";
            }
        }

        // The enumerator a coroutine steps: it waits while the download runs.
        object IEnumerator.Current { get { return null; } }
        bool IEnumerator.MoveNext() { return !isDone; }
        void IEnumerator.Reset() { }
    }

}

namespace TovanEngine.Networking
{
    // The bridge that makes clips and movies over any download handler for WWW.
    internal static class WebRequestWWW
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern Texture InternalCreateMovieTextureUsingDH(DownloadHandler dh);

        internal static AudioClip InternalCreateAudioClipUsingDH(DownloadHandler dh, string url, bool stream, bool compressed, AudioType audioType)
        {
            return InternalCreateAudioClipUsingDH(dh, url, stream, compressed, (int)audioType);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern AudioClip InternalCreateAudioClipUsingDH(DownloadHandler dh, string url, bool stream, bool compressed, int audioType);
    }
}
