// A network view added by a script on a server of its own: its defaults and group limits, an id
// from the allocator, a call to everyone that runs here first and is buffered, and its removal.
using TovanEngine;

public class NetworkViewRun : MonoBehaviour
{
    [RPC]
    void Hello(int a, NetworkMessageInfo info) { Debug.Log("Hello(" + a + ") view " + info.networkView); }

    void Start()
    {
        NetworkView view = gameObject.AddComponent<NetworkView>();
        Debug.Log("defaults: " + view.stateSynchronization + " group " + view.group + " observed " + (view.observed == transform));
        view.RPC("Hello", RPCMode.All, 1);
        view.group = 31;
        view.group = 32;
        Debug.Log("group " + view.group);
        Debug.Log("server: " + (int)Network.InitializeServer(4, 0, false));
        NetworkViewID id = Network.AllocateViewID();
        view.viewID = id;
        Debug.Log("allocated " + id + " found " + (NetworkView.Find(id) == view) + " mine " + view.isMine + " owner " + view.owner);
        view.RPC("Hello", RPCMode.AllBuffered, 5);
        Network.logLevel = 1;
        Network.RemoveRPCs(id);
        Network.logLevel = 0;
        Network.Disconnect();
        Application.Quit();
    }
}
