// A server behind the test relay proxy: it starts, asks the proxy for a relay port, and hears the
// proxy's answer through OnServerInitialized (-2: relayed on a port, -1: no port was free).
using System;
using TovanEngine;

public class NetworkProxyRun : MonoBehaviour
{
    void Start()
    {
        Network.useProxy = true;
        Network.proxyIP = "127.0.0.1";
        Network.proxyPort = int.Parse(Environment.GetEnvironmentVariable("TOVAN_NET_PROXY_PORT"));
        Debug.Log("InitializeServer: " + (int)Network.InitializeServer(4, 0, false));
    }

    void OnServerInitialized(NetworkPlayer player)
    {
        Debug.Log("OnServerInitialized(" + player + ")");
        Application.Quit();
    }
}
