using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace TovanEngine.Analytics
{
    // What every analytics call answers.
    public enum AnalyticsStatus
    {
        Accepted = 0,
        NoHandler = 1,
        NotActive = 2,
        TooManyParameters = 3,
        OverSizeLimit = 4,
        OverHourlyLimit = 5,
        MissingTransactionData = 6,
    }

    // The game's way to send its own analytics events. Every handler of a game shares one native
    // handler; a game that does not carry the analytics manager answers NoHandler to everything.
    [StructLayout(LayoutKind.Sequential)]
    public class TovanAnalyticsHandler : IDisposable
    {
        internal IntPtr m_Ptr;

        public TovanAnalyticsHandler() { InternalCreate(); }
        ~TovanAnalyticsHandler() { InternalDestroy(); }

        public void Dispose()
        {
            InternalDestroy();
            GC.SuppressFinalize(this);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void InternalCreate();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void InternalDestroy();

        public static extern bool limitUserTracking
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern bool deviceStatsEnabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern AnalyticsStatus FlushEvents();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern AnalyticsStatus SetUserId(string userId);
        // 0 male, 1 female, anything else unknown.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern AnalyticsStatus SetUserGender(int gender);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern AnalyticsStatus SetUserBirthYear(int birthYear);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern AnalyticsStatus Transaction(string productId, string currency, double amount);
        [MethodImpl(MethodImplOptions.InternalCall)] extern AnalyticsStatus InternalTransaction(string productId, string currency,
            string receiptData, string signature, bool usingIAPService, double amount);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern AnalyticsStatus SendCustomEventName(string customEventName);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern AnalyticsStatus SendCustomEvent(CustomEventData eventData);

        // A purchase with the store's receipt; receiptData and signature may be null.
        public AnalyticsStatus Transaction(string productId, string currency, double amount, string receiptData, string signature,
            bool usingIAPService)
        {
            return InternalTransaction(productId, currency, receiptData, signature, usingIAPService, amount);
        }
    }
}
