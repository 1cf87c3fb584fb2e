using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace TovanEngine
{
    // One folder of the bundle download cache, known by its handle; a handle of no cache answers
    // false to valid and raises from every other member.
    public partial struct Cache : IEquatable<Cache>
    {
        const MethodImplOptions kInternal = MethodImplOptions.InternalCall;

        // Filled by the engine, which hands caches out by value.
#pragma warning disable 649
        int m_Handle;
#pragma warning restore 649

        internal int handle { get { return m_Handle; } }

        public static bool operator ==(Cache lhs, Cache rhs) { return lhs.m_Handle == rhs.m_Handle; }
        public static bool operator !=(Cache lhs, Cache rhs) { return lhs.m_Handle != rhs.m_Handle; }
        public override int GetHashCode() { return m_Handle; }
        public override bool Equals(object other) { return other is Cache && Equals((Cache)other); }
        public bool Equals(Cache other) { return m_Handle == other.m_Handle; }

        public bool valid { get { return IsValidInternal(m_Handle); } }
        public bool ready { get { return IsReadyInternal(m_Handle); } }
        public bool readOnly { get { return IsReadonlyInternal(m_Handle); } }
        public string path { get { return GetPathInternal(m_Handle); } }
        public int index { get { return GetIndexInternal(m_Handle); } }
        public long spaceFree { get { return GetSpaceFreeInternal(m_Handle); } }
        public long spaceOccupied { get { return GetCachingDiskSpaceUsedInternal(m_Handle); } }

        public long maximumAvailableStorageSpace
        {
            get { return GetMaximumDiskSpaceAvailableInternal(m_Handle); }
            set { SetMaximumDiskSpaceAvailableInternal(m_Handle, value); }
        }

        public int expirationTime
        {
            get { return GetExpirationDelay(m_Handle); }
            set { SetExpirationDelay(m_Handle, value); }
        }

        public bool ClearCache() { return ClearCacheInternal(m_Handle); }
        public bool ClearCache(int expiration) { return ClearCacheExpirationInternal(m_Handle, expiration); }

        [MethodImpl(kInternal)] static extern bool IsValidInternal(int handle);
        [MethodImpl(kInternal)] static extern int GetIndexInternal(int handle);
        [MethodImpl(kInternal)] static extern string GetPathInternal(int handle);
        [MethodImpl(kInternal)] static extern bool IsReadonlyInternal(int handle);
        [MethodImpl(kInternal)] static extern bool IsReadyInternal(int handle);
        [MethodImpl(kInternal)] static extern int GetExpirationDelay(int handle);
        [MethodImpl(kInternal)] static extern void SetExpirationDelay(int handle, int expiration);
        [MethodImpl(kInternal)] static extern long GetMaximumDiskSpaceAvailableInternal(int handle);
        [MethodImpl(kInternal)] static extern void SetMaximumDiskSpaceAvailableInternal(int handle, long maximumAvailableStorageSpace);
        [MethodImpl(kInternal)] static extern long GetCachingDiskSpaceUsedInternal(int handle);
        [MethodImpl(kInternal)] static extern long GetSpaceFreeInternal(int handle);
        [MethodImpl(kInternal)] static extern bool ClearCacheExpirationInternal(int handle, int expiration);
        [MethodImpl(kInternal)] static extern bool ClearCacheInternal(int handle);
    }

    // The bundle download caches: the list searched for cached versions, the cache new downloads
    // go into, and the versions each bundle has cached.
    public sealed partial class Caching
    {
        const MethodImplOptions kInternal = MethodImplOptions.InternalCall;

        Caching() { }

        public static extern bool compressionEnabled { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public static extern bool ready { [MethodImpl(kInternal)] get; }
        public static extern int cacheCount { [MethodImpl(kInternal)] get; }

        public static extern int expirationDelay { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public static extern long maximumAvailableDiskSpace { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public static extern long spaceUsed { [MethodImpl(kInternal)] get; }
        public static extern long spaceOccupied { [MethodImpl(kInternal)] get; }
        public static extern long spaceFree { [MethodImpl(kInternal)] get; }
        public static extern long spaceAvailable { [MethodImpl(kInternal)] get; }
        [Obsolete("The cache folders on disk; use GetCacheAt instead.")]
        public static extern CacheIndex[] index { [MethodImpl(kInternal)] get; }

        public static Cache defaultCache
        {
            get
            {
                Cache value;
                INTERNAL_get_defaultCache(out value);
                return value;
            }
        }

        public static Cache currentCacheForWriting
        {
            get
            {
                Cache value;
                INTERNAL_get_currentCacheForWriting(out value);
                return value;
            }
            set { INTERNAL_set_currentCacheForWriting(ref value); }
        }

        public static Cache GetCacheAt(int cacheIndex)
        {
            Cache value;
            INTERNAL_CALL_GetCacheAt(cacheIndex, out value);
            return value;
        }

        public static Cache GetCacheByPath(string cachePath)
        {
            Cache value;
            INTERNAL_CALL_GetCacheByPath(cachePath, out value);
            return value;
        }

        public static Cache AddCache(string cachePath) { return AddCache(cachePath, false); }

        public static Cache AddCache(string cachePath, bool isReadonly)
        {
            Cache value;
            INTERNAL_CALL_AddCache_Internal(cachePath, isReadonly, out value);
            return value;
        }

        public static bool RemoveCache(Cache cache) { return INTERNAL_CALL_RemoveCache(ref cache); }
        public static void MoveCacheBefore(Cache src, Cache dst) { INTERNAL_CALL_MoveCacheBefore(ref src, ref dst); }
        public static void MoveCacheAfter(Cache src, Cache dst) { INTERNAL_CALL_MoveCacheAfter(ref src, ref dst); }

        public static bool MarkAsUsed(string url, Hash128 hash) { return INTERNAL_CALL_MarkAsUsed(url, "", ref hash); }
        public static bool IsVersionCached(string url, Hash128 hash) { return INTERNAL_CALL_IsVersionCached(url, "", ref hash); }

        public static void GetCachedVersions(string assetBundleName, List<Hash128> outCachedVersions)
        {
            if (outCachedVersions == null)
                throw new ArgumentNullException("outCachedVersions");
            GetCachedVersionsInternal(assetBundleName, outCachedVersions);
        }

        public static bool ClearOtherCachedVersions(string assetBundleName, Hash128 hash) { return INTERNAL_CALL_ClearOtherCachedVersions(assetBundleName, ref hash); }
        public static bool ClearCachedVersion(string assetBundleName, Hash128 hash) { return INTERNAL_CALL_ClearCachedVersion(assetBundleName, ref hash); }

        [Obsolete("Always -1; use IsVersionCached instead.")]
        [MethodImpl(kInternal)] public static extern int GetVersionFromCache(string url);
        [MethodImpl(kInternal)] public static extern bool ClearCache();
        [MethodImpl(kInternal)] public static extern bool ClearCacheExpiration(int expiration);
        [MethodImpl(kInternal)] public static extern Hash128[] GetCachedVersions(string assetBundleName);
        [MethodImpl(kInternal)] public static extern bool ClearAllCachedVersions(string assetBundleName);

        [MethodImpl(kInternal)] static extern void INTERNAL_get_defaultCache(out Cache value);
        [MethodImpl(kInternal)] static extern void INTERNAL_get_currentCacheForWriting(out Cache value);
        [MethodImpl(kInternal)] static extern void INTERNAL_set_currentCacheForWriting(ref Cache value);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_GetCacheAt(int cacheIndex, out Cache value);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_GetCacheByPath(string cachePath, out Cache value);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_AddCache_Internal(string cachePath, bool isReadonly, out Cache value);
        [MethodImpl(kInternal)] static extern bool INTERNAL_CALL_RemoveCache(ref Cache cache);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_MoveCacheBefore(ref Cache src, ref Cache dst);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_MoveCacheAfter(ref Cache src, ref Cache dst);
        [MethodImpl(kInternal)] static extern bool INTERNAL_CALL_MarkAsUsed(string url, string assetBundleName, ref Hash128 hash);
        [MethodImpl(kInternal)] static extern bool INTERNAL_CALL_IsVersionCached(string url, string assetBundleName, ref Hash128 hash);
        [MethodImpl(kInternal)] static extern void GetCachedVersionsInternal(string assetBundleName, object result);
        [MethodImpl(kInternal)] static extern bool INTERNAL_CALL_ClearOtherCachedVersions(string assetBundleName, ref Hash128 hash);
        [MethodImpl(kInternal)] static extern bool INTERNAL_CALL_ClearCachedVersion(string assetBundleName, ref Hash128 hash);
    }
}
