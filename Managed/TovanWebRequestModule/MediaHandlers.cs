using System;
using System.Runtime.CompilerServices;

namespace TovanEngine
{
    // The sound formats a downloaded clip may be given explicitly; UNKNOWN takes the type from the
    // URL's extension.
    public enum AudioType
    {
        UNKNOWN = 0,
        ACC = 1,
        AIFF = 2,
        IT = 10,
        MOD = 12,
        MPEG = 13,
        OGGVORBIS = 14,
        S3M = 17,
        WAV = 20,
        XM = 21,
        XMA = 22,
        VAG = 23,
        AUDIOQUEUE = 24,
    }
}

namespace TovanEngine.Networking
{
    // A handler that loads the downloaded bundle while it arrives.
    public sealed class DownloadHandlerAssetBundle : DownloadHandler
    {
        public DownloadHandlerAssetBundle(string url, uint crc) { InternalCreateAssetBundle(url, crc); }
        public DownloadHandlerAssetBundle(string url, uint version, uint crc)
        {
            InternalCreateAssetBundleCached(url, "", new Hash128(0, 0, 0, version), crc);
        }
        public DownloadHandlerAssetBundle(string url, Hash128 hash, uint crc) { InternalCreateAssetBundleCached(url, "", hash, crc); }
        public DownloadHandlerAssetBundle(string url, string name, Hash128 hash, uint crc) { InternalCreateAssetBundleCached(url, name, hash, crc); }

        protected override byte[] GetData() { throw new NotSupportedException("Raw data access is not supported for asset bundles"); }
        protected override string GetText() { throw new NotSupportedException("String access is not supported for asset bundles"); }

        // The bundle, made on the first read once the data is complete; null before or on failure.
        public extern AssetBundle assetBundle { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static AssetBundle GetContent(TovanWebRequest www) { return ((DownloadHandlerAssetBundle)www.downloadHandler).assetBundle; }
    }

    // A handler whose body becomes a texture once the request is done.
    public sealed class DownloadHandlerTexture : DownloadHandler
    {
        public DownloadHandlerTexture() { InternalCreateTexture(true); }
        public DownloadHandlerTexture(bool readable) { InternalCreateTexture(readable); }

        protected override byte[] GetData() { return InternalGetData(); }

        public Texture2D texture { get { return InternalGetTextureNative(); } }

        public static Texture2D GetContent(TovanWebRequest www) { return ((DownloadHandlerTexture)www.downloadHandler).texture; }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void InternalCreateTexture(bool readable);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Texture2D InternalGetTextureNative();
        [MethodImpl(MethodImplOptions.InternalCall)] extern byte[] InternalGetData();
    }

    // A handler whose body becomes an audio clip once the request has completed successfully.
    public sealed class DownloadHandlerAudioClip : DownloadHandler
    {
        public DownloadHandlerAudioClip(string url, AudioType audioType) { InternalCreateAudioClip(url, (int)audioType); }

        protected override byte[] GetData() { return InternalGetData(); }
        protected override string GetText() { throw new NotSupportedException("String access is not supported for audio clips"); }

        public extern AudioClip audioClip { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static AudioClip GetContent(TovanWebRequest www) { return ((DownloadHandlerAudioClip)www.downloadHandler).audioClip; }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void InternalCreateAudioClip(string url, int audioType);
        [MethodImpl(MethodImplOptions.InternalCall)] extern byte[] InternalGetData();
    }

    // A handler for movie files: movieTexture plays the body as it arrives (the same texture on
    // every read).
    public sealed class DownloadHandlerMovieTexture : DownloadHandler
    {
        public DownloadHandlerMovieTexture() { InternalCreateDHMovieTexture(); }

        protected override byte[] GetData() { return InternalGetData(); }
        protected override string GetText() { throw new NotSupportedException("String access is not supported for movies"); }

        public extern MovieTexture movieTexture { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void InternalCreateDHMovieTexture();
        [MethodImpl(MethodImplOptions.InternalCall)] extern byte[] InternalGetData();
    }

    public static class TovanWebRequestTexture
    {
        public static TovanWebRequest GetTexture(string uri) { return GetTexture(uri, false); }

        public static TovanWebRequest GetTexture(string uri, bool nonReadable)
        {
            return new TovanWebRequest(uri, TovanWebRequest.kHttpVerbGET, new DownloadHandlerTexture(!nonReadable), null);
        }
    }

    public static class TovanWebRequestMultimedia
    {
        public static TovanWebRequest GetAudioClip(string uri, AudioType audioType)
        {
            return new TovanWebRequest(uri, TovanWebRequest.kHttpVerbGET, new DownloadHandlerAudioClip(uri, audioType), null);
        }

        public static TovanWebRequest GetMovieTexture(string uri)
        {
            return new TovanWebRequest(uri, TovanWebRequest.kHttpVerbGET, new DownloadHandlerMovieTexture(), null);
        }
    }

    public static class TovanWebRequestAssetBundle
    {
        public static TovanWebRequest GetAssetBundle(string uri) { return GetAssetBundle(uri, 0u); }

        public static TovanWebRequest GetAssetBundle(string uri, uint crc)
        {
            return new TovanWebRequest(uri, TovanWebRequest.kHttpVerbGET, new DownloadHandlerAssetBundle(uri, crc), null);
        }

        public static TovanWebRequest GetAssetBundle(string uri, Hash128 hash, uint crc)
        {
            return new TovanWebRequest(uri, TovanWebRequest.kHttpVerbGET, new DownloadHandlerAssetBundle(uri, hash, crc), null);
        }
    }
}
