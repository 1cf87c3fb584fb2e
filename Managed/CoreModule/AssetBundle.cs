using System;
using System.IO;
using System.Runtime.CompilerServices;

namespace TovanEngine
{
    // A loaded asset bundle: its assets load out of it by name and type, at once or through a
    // request; scene bundles hold scenes the scene manager loads by path.
    public sealed partial class AssetBundle : Object
    {
        const MethodImplOptions kInternal = MethodImplOptions.InternalCall;

        private AssetBundle() { }

        public extern Object mainAsset { [MethodImpl(kInternal)] get; }
        public extern bool isStreamedSceneAssetBundle { [MethodImpl(kInternal)] get; }

        [Obsolete("Method Load has been deprecated. Use LoadAsset instead.")]
        [MethodImpl(kInternal)] public extern Object Load(string name, Type type);
        [Obsolete("Method LoadAsync has been deprecated. Use LoadAssetAsync instead.")]
        [MethodImpl(kInternal)] public extern AssetBundleRequest LoadAsync(string name, Type type);
        [Obsolete("Method LoadAll has been deprecated. Use LoadAllAssets instead.")]
        [MethodImpl(kInternal)] public extern Object[] LoadAll(Type type);

        [MethodImpl(kInternal)] public extern bool Contains(string name);
        [MethodImpl(kInternal)] public extern string[] GetAllAssetNames();
        [MethodImpl(kInternal)] public extern string[] GetAllScenePaths();

        public Object LoadAsset(string name) { return LoadAsset(name, typeof(Object)); }
        public T LoadAsset<T>(string name) where T : Object { return (T)LoadAsset(name, typeof(T)); }

        public Object LoadAsset(string name, Type type)
        {
            if (type == null)
                throw new NullReferenceException("The input type cannot be null.");
            return LoadAsset_Internal(name, type);
        }

        public AssetBundleRequest LoadAssetAsync(string name) { return LoadAssetAsync(name, typeof(Object)); }
        public AssetBundleRequest LoadAssetAsync<T>(string name) { return LoadAssetAsync(name, typeof(T)); }

        public AssetBundleRequest LoadAssetAsync(string name, Type type)
        {
            if (name == null)
                throw new NullReferenceException("The input asset name cannot be null.");
            if (type == null)
                throw new NullReferenceException("The input type cannot be null.");
            return LoadAssetAsync_Internal(name, type);
        }

        public Object[] LoadAssetWithSubAssets(string name) { return LoadAssetWithSubAssets(name, typeof(Object)); }
        public T[] LoadAssetWithSubAssets<T>(string name) where T : Object { return ConvertObjects<T>(LoadAssetWithSubAssets(name, typeof(T))); }

        public Object[] LoadAssetWithSubAssets(string name, Type type)
        {
            if (name == null)
                throw new NullReferenceException("The input asset name cannot be null.");
            if (type == null)
                throw new NullReferenceException("The input type cannot be null.");
            return LoadAssetWithSubAssets_Internal(name, type);
        }

        public AssetBundleRequest LoadAssetWithSubAssetsAsync(string name) { return LoadAssetWithSubAssetsAsync(name, typeof(Object)); }
        public AssetBundleRequest LoadAssetWithSubAssetsAsync<T>(string name) { return LoadAssetWithSubAssetsAsync(name, typeof(T)); }

        public AssetBundleRequest LoadAssetWithSubAssetsAsync(string name, Type type)
        {
            if (name == null)
                throw new NullReferenceException("The input asset name cannot be null.");
            if (type == null)
                throw new NullReferenceException("The input type cannot be null.");
            return LoadAssetWithSubAssetsAsync_Internal(name, type);
        }

        public Object[] LoadAllAssets() { return LoadAllAssets(typeof(Object)); }
        public T[] LoadAllAssets<T>() where T : Object { return ConvertObjects<T>(LoadAllAssets(typeof(T))); }

        public Object[] LoadAllAssets(Type type)
        {
            if (type == null)
                throw new NullReferenceException("The input type cannot be null.");
            return LoadAssetWithSubAssets_Internal("", type);
        }

        public AssetBundleRequest LoadAllAssetsAsync() { return LoadAllAssetsAsync(typeof(Object)); }
        public AssetBundleRequest LoadAllAssetsAsync<T>() { return LoadAllAssetsAsync(typeof(T)); }

        public AssetBundleRequest LoadAllAssetsAsync(Type type)
        {
            if (type == null)
                throw new NullReferenceException("The input type cannot be null.");
            return LoadAssetWithSubAssetsAsync_Internal("", type);
        }

        [MethodImpl(kInternal)] public extern void Unload(bool unloadAllLoadedObjects);

        [MethodImpl(kInternal)] extern Object LoadAsset_Internal(string name, Type type);
        [MethodImpl(kInternal)] extern AssetBundleRequest LoadAssetAsync_Internal(string name, Type type);
        [MethodImpl(kInternal)] extern Object[] LoadAssetWithSubAssets_Internal(string name, Type type);
        [MethodImpl(kInternal)] extern AssetBundleRequest LoadAssetWithSubAssetsAsync_Internal(string name, Type type);

        public static AssetBundleCreateRequest LoadFromFileAsync(string path) { return LoadFromFileAsync(path, 0, 0); }
        public static AssetBundleCreateRequest LoadFromFileAsync(string path, uint crc) { return LoadFromFileAsync(path, crc, 0); }
        [MethodImpl(kInternal)] public static extern AssetBundleCreateRequest LoadFromFileAsync(string path, uint crc, ulong offset);

        public static AssetBundle LoadFromFile(string path) { return LoadFromFile(path, 0, 0); }
        public static AssetBundle LoadFromFile(string path, uint crc) { return LoadFromFile(path, crc, 0); }
        [MethodImpl(kInternal)] public static extern AssetBundle LoadFromFile(string path, uint crc, ulong offset);

        public static AssetBundleCreateRequest LoadFromMemoryAsync(byte[] binary) { return LoadFromMemoryAsync(binary, 0); }
        [MethodImpl(kInternal)] public static extern AssetBundleCreateRequest LoadFromMemoryAsync(byte[] binary, uint crc);

        public static AssetBundle LoadFromMemory(byte[] binary) { return LoadFromMemory(binary, 0); }
        [MethodImpl(kInternal)] public static extern AssetBundle LoadFromMemory(byte[] binary, uint crc);

        public static AssetBundleCreateRequest LoadFromStreamAsync(Stream stream) { return LoadFromStreamAsync(stream, 0, 0); }
        public static AssetBundleCreateRequest LoadFromStreamAsync(Stream stream, uint crc) { return LoadFromStreamAsync(stream, crc, 0); }

        public static AssetBundleCreateRequest LoadFromStreamAsync(Stream stream, uint crc, uint managedReadBufferSize)
        {
            ManagedStreamHelpers.ValidateLoadFromStream(stream);
            return LoadFromStreamAsyncInternal(stream, crc, managedReadBufferSize);
        }

        public static AssetBundle LoadFromStream(Stream stream) { return LoadFromStream(stream, 0, 0); }
        public static AssetBundle LoadFromStream(Stream stream, uint crc) { return LoadFromStream(stream, crc, 0); }

        public static AssetBundle LoadFromStream(Stream stream, uint crc, uint managedReadBufferSize)
        {
            ManagedStreamHelpers.ValidateLoadFromStream(stream);
            return LoadFromStreamInternal(stream, crc, managedReadBufferSize);
        }

        [MethodImpl(kInternal)] static extern AssetBundleCreateRequest LoadFromStreamAsyncInternal(Stream stream, uint crc, uint managedReadBufferSize);
        [MethodImpl(kInternal)] static extern AssetBundle LoadFromStreamInternal(Stream stream, uint crc, uint managedReadBufferSize);

        [MethodImpl(kInternal)] public static extern void UnloadAllAssetBundles(bool unloadAllObjects);

        public static System.Collections.Generic.IEnumerable<AssetBundle> GetAllLoadedAssetBundles() { return GetAllLoadedAssetBundles_Internal(); }
        [MethodImpl(kInternal)] static extern AssetBundle[] GetAllLoadedAssetBundles_Internal();

        static T[] ConvertObjects<T>(Object[] objects) where T : Object
        {
            if (objects == null)
                return null;
            T[] typed = new T[objects.Length];
            for (int i = 0; i < objects.Length; ++i)
                typed[i] = (T)objects[i];
            return typed;
        }
    }

    // The load of one or more assets of a bundle; reading asset before it is done waits for it.
    public partial class AssetBundleRequest : AsyncOperation
    {
        public extern Object asset { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern Object[] allAssets { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }

    // The load of a bundle; reading assetBundle before it is done completes the load.
    public partial class AssetBundleCreateRequest : AsyncOperation
    {
        public extern AssetBundle assetBundle { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void DisableCompatibilityChecks();
    }

    // The names, hashes and dependencies of a build's bundles.
    public sealed partial class AssetBundleManifest : Object
    {
        private AssetBundleManifest() { }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern string[] GetAllAssetBundles();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern string[] GetAllAssetBundlesWithVariant();

        public Hash128 GetAssetBundleHash(string assetBundleName)
        {
            Hash128 hash;
            INTERNAL_CALL_GetAssetBundleHash(this, assetBundleName, out hash);
            return hash;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetAssetBundleHash(AssetBundleManifest self, string assetBundleName, out Hash128 value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern string[] GetAllDependencies(string assetBundleName);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern string[] GetDirectDependencies(string assetBundleName);
    }
}
