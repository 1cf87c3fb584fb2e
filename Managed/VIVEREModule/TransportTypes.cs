namespace TovanEngine.Networking
{
    // The delivery kind of a channel.
    public enum QosType : byte
    {
        Unreliable = 0,
        UnreliableFragmented = 1,
        UnreliableSequenced = 2,
        Reliable = 3,
        ReliableFragmented = 4,
        ReliableSequenced = 5,
        StateUpdate = 6,
        ReliableStateUpdate = 7,
        AllCostDelivery = 8,
        UnreliableFragmentedSequenced = 9,
        ReliableFragmentedSequenced = 10,
    }

    // What a receive call found.
    public enum NetworkEventType
    {
        DataEvent = 0,
        ConnectEvent = 1,
        DisconnectEvent = 2,
        Nothing = 3,
        BroadcastEvent = 4,
    }

    // The one-byte error every transport call answers through its last argument; several also
    // arrive as the reason of a disconnect.
    public enum NetworkError : byte
    {
        Ok = 0,
        WrongHost = 1,
        WrongConnection = 2,
        WrongChannel = 3,
        NoResources = 4,
        BadMessage = 5,
        Timeout = 6,
        MessageToLong = 7,
        WrongOperation = 8,
        VersionMismatch = 9,
        CRCMismatch = 10,
        BufferTooSmall = 12,
    }

    public enum ReactorModel : byte
    {
        EventReactor = 0,
        TimedReactor = 1,
        PollReactor = 2,
    }
}
