// A game script using the class library as on a desktop runtime: files through System.IO, a
// deflate and a gzip round trip (the library's zlib half), a TCP exchange on the loopback
// interface, a number formatted by the invariant culture. Each reaches a native library of the
// class library through the runtime's configuration. ClassLibraryRun.expected holds the lines.
using System;
using System.Globalization;
using System.IO;
using System.IO.Compression;
using System.Net;
using System.Net.Sockets;
using System.Text;
using TovanEngine;

public class ClassLibraryRun : MonoBehaviour
{
    const int kPayloadBytes = 65536;

    void Start()
    {
        Run("files", Files);
        Run("deflate", () => RoundTrip(s => new DeflateStream(s, CompressionMode.Compress, true), s => new DeflateStream(s, CompressionMode.Decompress)));
        Run("gzip", () => RoundTrip(s => new GZipStream(s, CompressionMode.Compress, true), s => new GZipStream(s, CompressionMode.Decompress)));
        Run("loopback", Loopback);
        Debug.Log("number: " + 1234567.891.ToString("N2", CultureInfo.InvariantCulture));
        Application.Quit();
    }

    static void Run(string what, Func<string> check)
    {
        try
        {
            Debug.Log(what + ": " + check());
        }
        catch (Exception e)
        {
            Debug.Log(what + " failed: " + e.GetType().Name + ": " + e.Message);
        }
    }

    static byte[] Payload()
    {
        // Compressible, but not a single repeated byte.
        byte[] bytes = new byte[kPayloadBytes];
        for (int i = 0; i < bytes.Length; ++i)
            bytes[i] = (byte)((i * 7) % 251 / 16);
        return bytes;
    }

    static bool Same(byte[] a, byte[] b)
    {
        if (a.Length != b.Length)
            return false;
        for (int i = 0; i < a.Length; ++i)
            if (a[i] != b[i])
                return false;
        return true;
    }

    static string Files()
    {
        string folder = Path.Combine(Application.persistentDataPath, "class-library-run");
        Directory.CreateDirectory(folder);
        string path = Path.Combine(folder, "payload.bin");
        byte[] written = Payload();
        File.WriteAllBytes(path, written);
        long length = new FileInfo(path).Length;
        bool same = Same(written, File.ReadAllBytes(path));
        string[] listed = Directory.GetFiles(folder);
        Directory.Delete(folder, true);
        return "length " + length + ", read back " + same + ", listed " + listed.Length + ", removed " + !Directory.Exists(folder);
    }

    static string RoundTrip(Func<Stream, Stream> compressor, Func<Stream, Stream> decompressor)
    {
        byte[] input = Payload();
        MemoryStream packed = new MemoryStream();
        using (Stream compress = compressor(packed))
            compress.Write(input, 0, input.Length);
        long packedLength = packed.Length;
        packed.Position = 0;
        MemoryStream unpacked = new MemoryStream();
        using (Stream decompress = decompressor(packed))
            decompress.CopyTo(unpacked);
        return "round trip " + Same(input, unpacked.ToArray()) + ", smaller " + (packedLength < input.Length / 4);
    }

    static string Loopback()
    {
        TcpListener listener = new TcpListener(IPAddress.Loopback, 0);
        listener.Start();
        int port = ((IPEndPoint)listener.LocalEndpoint).Port;
        using (TcpClient client = new TcpClient())
        {
            client.Connect(IPAddress.Loopback, port);
            using (Socket server = listener.AcceptSocket())
            {
                NetworkStream stream = client.GetStream();
                byte[] ping = Encoding.ASCII.GetBytes("ping");
                stream.Write(ping, 0, ping.Length);
                string heard = Receive(server, 4);
                server.Send(Encoding.ASCII.GetBytes("pong"));
                byte[] reply = new byte[4];
                int got = 0;
                while (got < reply.Length)
                    got += stream.Read(reply, got, reply.Length - got);
                listener.Stop();
                return "server heard " + heard + ", client heard " + Encoding.ASCII.GetString(reply);
            }
        }
    }

    static string Receive(Socket socket, int count)
    {
        byte[] buffer = new byte[count];
        int got = 0;
        while (got < count)
            got += socket.Receive(buffer, got, count - got, SocketFlags.None);
        return Encoding.ASCII.GetString(buffer);
    }
}
