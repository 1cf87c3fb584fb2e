// A game script that works the bundle download caches from script: the cache list and its order,
// the refusals, clearing a cache folder that holds files of others, the default cache's place,
// and a version cached in the old hashed layout found and moved into the current one.
using System;
using System.Collections.Generic;
using System.IO;
using System.Security.Cryptography;
using System.Text;
using TovanEngine;

public class CachingRun : MonoBehaviour
{
    static string Order(Cache[] named, string[] names)
    {
        var text = new List<string>();
        for (int i = 0; i < Caching.cacheCount; ++i)
        {
            Cache cache = Caching.GetCacheAt(i);
            for (int n = 0; n < named.Length; ++n)
                if (cache == named[n])
                    text.Add(names[n]);
        }
        return string.Join(", ", text.ToArray());
    }

    static void Expect(string what, Action action)
    {
        try
        {
            action();
            Debug.Log(what + ": no exception");
        }
        catch (Exception e)
        {
            Debug.Log(what + ": " + e.GetType().Name + " " + e.Message);
        }
    }

    static string Hex(byte[] bytes)
    {
        var text = new StringBuilder();
        foreach (byte b in bytes)
            text.Append(b.ToString("x2"));
        return text.ToString();
    }

    void Start()
    {
        string home = Environment.GetEnvironmentVariable("XDG_CACHE_HOME");
        string root = Path.Combine(home, "script-caches");
        string[] names = { "A", "B", "C" };
        var caches = new Cache[3];
        for (int i = 0; i < 3; ++i)
        {
            Directory.CreateDirectory(Path.Combine(root, names[i]));
            caches[i] = Caching.AddCache(Path.Combine(root, names[i]));
        }
        Debug.Log("caches: " + Caching.cacheCount + ", A valid " + caches[0].valid + ", A index " + caches[0].index + ", A path ends " + caches[0].path.EndsWith("/script-caches/A"));

        Caching.MoveCacheAfter(caches[0], caches[2]);
        Debug.Log("after A moved after C: " + Order(caches, names));
        Caching.MoveCacheBefore(caches[0], caches[1]);
        Caching.MoveCacheBefore(caches[2], caches[0]);
        Debug.Log("after C moved before A: " + Order(caches, names));
        Caching.MoveCacheAfter(caches[1], caches[1]);
        Debug.Log("B after itself: " + Order(caches, names));

        Debug.Log("default removed: " + Caching.RemoveCache(Caching.defaultCache));
        Cache readOnly = Caching.AddCache(Path.Combine(root, "A"), true);
        try
        {
            Caching.currentCacheForWriting = readOnly;
            Debug.Log("read-only made current: no exception");
        }
        catch (InvalidOperationException e)
        {
            Debug.Log("read-only made current: " + e.GetType().Name + " " + e.Message.Replace(home, "$XDG_CACHE_HOME"));
        }
        Debug.Log("current is still the default: " + (Caching.currentCacheForWriting == Caching.defaultCache));
        Expect("cache at -1", () => Caching.GetCacheAt(-1));
        Expect("cache by empty path", () => Caching.GetCacheByPath(""));
        Expect("clear all versions of no name", () => Caching.ClearAllCachedVersions(""));
        Cache nowhere = Caching.GetCacheByPath(Path.Combine(root, "nowhere"));
        Debug.Log("no cache there: valid " + nowhere.valid + ", index " + nowhere.index);
        Expect("path of no cache", () => { string unused = nowhere.path; });

        // A cache added on a folder that already holds someone's files: clearing it leaves them.
        string foreign = Path.Combine(root, "foreign");
        Directory.CreateDirectory(Path.Combine(foreign, "notes"));
        File.WriteAllText(Path.Combine(foreign, "keep.txt"), "mine");
        File.WriteAllText(Path.Combine(foreign, "notes", "keep.txt"), "mine too");
        Cache shared = Caching.AddCache(foreign);
        Debug.Log("shared folder cleared: " + shared.ClearCache() + ", files kept " + File.Exists(Path.Combine(foreign, "keep.txt")) + " " + File.Exists(Path.Combine(foreign, "notes", "keep.txt")));
        Debug.Log("removed the shared cache: " + Caching.RemoveCache(shared) + ", count " + Caching.cacheCount);

        Cache current = Caching.currentCacheForWriting;
        current.expirationTime = 20000000;
        Debug.Log("expiration kept at " + current.expirationTime);
        current.maximumAvailableStorageSpace = 1000;
        Debug.Log("space free " + current.spaceFree + " of " + current.maximumAvailableStorageSpace + ", used " + current.spaceOccupied);

        string defaultPath = Caching.defaultCache.path;
        Debug.Log("default cache: " + (defaultPath.StartsWith(home) ? "$XDG_CACHE_HOME" + defaultPath.Substring(home.Length) : defaultPath));

        // A version written the old way: a folder named by the SHA-1 of the URL's last component
        // and the hash's text, directly in the default cache.
        const string url = "http://localhost/bundle.data?v=3";
        Hash128 hash = Hash128.Parse("0123456789abcdef0123456789abcdef");
        string legacyName;
        using (SHA1 sha = SHA1.Create())
            legacyName = Hex(sha.ComputeHash(Encoding.UTF8.GetBytes("bundle.data" + hash.ToString())));
        string legacy = Path.Combine(defaultPath, legacyName);
        Directory.CreateDirectory(legacy);
        File.WriteAllText(Path.Combine(legacy, "CAB-data"), "bundle bytes");
        File.WriteAllText(Path.Combine(legacy, "__info"), "-1\n1700000000\n1\nCAB-data\n");
        Debug.Log("legacy version cached: " + Caching.IsVersionCached(url, hash));
        string moved = Path.Combine(Path.Combine(Caching.currentCacheForWriting.path, "bundle"), hash.ToString());
        Debug.Log("moved to bundle/<hash>: " + File.Exists(Path.Combine(moved, "CAB-data")) + ", old folder gone " + !Directory.Exists(legacy));
        Debug.Log("marked as used: " + Caching.MarkAsUsed(url, hash));

#pragma warning disable 618
        var folders = new List<string>();
        foreach (CacheIndex entry in Caching.index)
            folders.Add(entry.name);
#pragma warning restore 618
        Debug.Log("cache folders on disk: " + string.Join(", ", folders.ToArray()));

        var versions = new List<Hash128>();
        Caching.GetCachedVersions("bundle", versions);
        Debug.Log("cached versions of bundle: " + versions.Count + " " + (versions.Count > 0 ? versions[0].ToString() : "") + ", as array " + Caching.GetCachedVersions("bundle").Length);
        Debug.Log("other versions cleared: " + Caching.ClearOtherCachedVersions("bundle", hash) + ", still cached " + Caching.IsVersionCached(url, hash));
        Debug.Log("version cleared: " + Caching.ClearCachedVersion("bundle", hash) + ", still cached " + Caching.IsVersionCached(url, hash));
        Debug.Log("compression " + Caching.compressionEnabled);
        Application.Quit();
    }
}
