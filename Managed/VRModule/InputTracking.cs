using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using TovanEngine;

namespace TovanEngine.XR
{
    public enum XRNode
    {
        LeftEye = 0,
        RightEye = 1,
        CenterEye = 2,
        Head = 3,
        LeftHand = 4,
        RightHand = 5,
        GameController = 6,
        TrackingReference = 7,
        HardwareTracker = 8,
    }

    [Flags]
    internal enum AvailableTrackingData
    {
        None = 0,
        PositionAvailable = 1,
        RotationAvailable = 2,
        VelocityAvailable = 4,
        AngularVelocityAvailable = 8,
        AccelerationAvailable = 16,
        AngularAccelerationAvailable = 32,
    }

    // One tracked node as the device reported it this frame. The layout is the engine's.
    public struct XRNodeState
    {
        // The fields the engine writes and the accessors read.
#pragma warning disable 649
        XRNode m_Type;
        AvailableTrackingData m_AvailableFields;
        Vector3 m_Position;
        Quaternion m_Rotation;
        Vector3 m_Velocity;
        Vector3 m_AngularVelocity;
        Vector3 m_Acceleration;
        Vector3 m_AngularAcceleration;
#pragma warning restore 649
        int m_Tracked;
        ulong m_UniqueID;

        public ulong uniqueID { get { return m_UniqueID; } set { m_UniqueID = value; } }
        public XRNode nodeType { get { return m_Type; } set { m_Type = value; } }
        public bool tracked { get { return m_Tracked == 1; } set { m_Tracked = value ? 1 : 0; } }

        public bool TryGetPosition(out Vector3 position) { return TryGet(m_Position, AvailableTrackingData.PositionAvailable, out position); }
        public bool TryGetRotation(out Quaternion rotation) { return TryGet(m_Rotation, AvailableTrackingData.RotationAvailable, out rotation); }
        public bool TryGetVelocity(out Vector3 velocity) { return TryGet(m_Velocity, AvailableTrackingData.VelocityAvailable, out velocity); }
        public bool TryGetAngularVelocity(out Vector3 velocity) { return TryGet(m_AngularVelocity, AvailableTrackingData.AngularVelocityAvailable, out velocity); }
        public bool TryGetAcceleration(out Vector3 acceleration) { return TryGet(m_Acceleration, AvailableTrackingData.AccelerationAvailable, out acceleration); }
        public bool TryGetAngularAcceleration(out Vector3 acceleration) { return TryGet(m_AngularAcceleration, AvailableTrackingData.AngularAccelerationAvailable, out acceleration); }

        bool TryGet<T>(T value, AvailableTrackingData flag, out T result)
        {
            bool available = (m_AvailableFields & flag) != 0;
            result = available ? value : default(T);
            return available;
        }
    }

    // Tracked nodes: their poses relative to the tracking space, the states of every node the device
    // reports, and the events raised as nodes arrive, leave, or gain and lose tracking.
    public static class InputTracking
    {
        enum TrackingStateEventType
        {
            NodeAdded = 0,
            NodeRemoved = 1,
            TrackingAcquired = 2,
            TrackingLost = 3,
        }

        public static event Action<XRNodeState> trackingAcquired;
        public static event Action<XRNodeState> trackingLost;
        public static event Action<XRNodeState> nodeAdded;
        public static event Action<XRNodeState> nodeRemoved;

        public static extern bool disablePositionalTracking { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        // Called by the engine as the device's nodes change.
        static void InvokeTrackingEvent(TrackingStateEventType eventType, XRNode nodeType, ulong uniqueID, bool tracked)
        {
            Action<XRNodeState> handler = null;
            switch (eventType)
            {
                case TrackingStateEventType.NodeAdded: handler = nodeAdded; break;
                case TrackingStateEventType.NodeRemoved: handler = nodeRemoved; break;
                case TrackingStateEventType.TrackingAcquired: handler = trackingAcquired; break;
                case TrackingStateEventType.TrackingLost: handler = trackingLost; break;
            }
            if (handler == null)
                return;
            XRNodeState state = new XRNodeState();
            state.uniqueID = uniqueID;
            state.nodeType = nodeType;
            state.tracked = tracked;
            handler(state);
        }

        public static Vector3 GetLocalPosition(XRNode node)
        {
            Vector3 value;
            INTERNAL_CALL_GetLocalPosition(node, out value);
            return value;
        }

        public static Quaternion GetLocalRotation(XRNode node)
        {
            Quaternion value;
            INTERNAL_CALL_GetLocalRotation(node, out value);
            return value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetLocalPosition(XRNode node, out Vector3 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetLocalRotation(XRNode node, out Quaternion value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Recenter();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string GetNodeName(ulong uniqueID);

        public static void GetNodeStates(List<XRNodeState> nodeStates)
        {
            if (nodeStates == null)
                throw new ArgumentNullException("nodeStates");
            nodeStates.Clear();
            GetNodeStatesInternal(nodeStates);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void GetNodeStatesInternal(object nodeStates);
    }
}
