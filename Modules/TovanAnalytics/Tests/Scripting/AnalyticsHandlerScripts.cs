// What a game's script does with the analytics handler; each method answers what it saw as one
// line of text for the native test to compare.
using System;
using System.Collections.Generic;
using TovanEngine.Analytics;

public static class AnalyticsHandlerScripts
{
    static TovanAnalyticsHandler s_Handler;

    static TovanAnalyticsHandler Handler()
    {
        if (s_Handler == null)
            s_Handler = new TovanAnalyticsHandler();
        return s_Handler;
    }

    static string Join(List<string> parts) { return string.Join(",", parts.ToArray()); }

    public static string SendNamed(int count)
    {
        List<string> statuses = new List<string>();
        for (int i = 0; i < count; ++i)
            statuses.Add(((int)Handler().SendCustomEventName("e")).ToString());
        return Join(statuses);
    }

    public static string Limits()
    {
        List<string> statuses = new List<string>();
        statuses.Add(((int)Handler().SendCustomEventName(new string('n', 100))).ToString());
        statuses.Add(((int)Handler().SendCustomEventName(new string('n', 101))).ToString());
        CustomEventData many = new CustomEventData("many");
        for (int i = 0; i < 11; ++i)
            many.AddInt32("p" + i, i);
        statuses.Add(((int)Handler().SendCustomEvent(many)).ToString());
        return Join(statuses);
    }

    public static string Values()
    {
        CustomEventData data = new CustomEventData("values");
        List<string> added = new List<string>();
        added.Add(data.AddString("b", "x").ToString());
        added.Add(data.AddSByte("a", -5).ToString());
        added.Add(data.AddByte("c", 251).ToString());
        added.Add(data.AddChar("d", 'A').ToString());
        added.Add(data.AddInt16("e", -300).ToString());
        added.Add(data.AddUInt16("f", 65535).ToString());
        added.Add(data.AddUInt32("g", 4000000000).ToString());
        added.Add(data.AddInt64("h", -9000000000).ToString());
        added.Add(data.AddUInt64("i", 18000000000000000000).ToString());
        added.Add(data.AddDouble("j", 0.25).ToString());
        added.Add(data.AddBool("b", false).ToString());
        added.Add(((int)Handler().SendCustomEvent(data)).ToString());
        // Sending does not consume the event.
        added.Add(((int)Handler().SendCustomEvent(data)).ToString());
        data.Dispose();
        return Join(added);
    }

    static string Raised(Action call)
    {
        try
        {
            call();
            return "no exception";
        }
        catch (NullReferenceException e)
        {
            return e.Message;
        }
    }

    public static string NullArguments()
    {
        TovanAnalyticsHandler handler = Handler();
        CustomEventData destroyed = new CustomEventData("gone");
        destroyed.Dispose();
        List<string> messages = new List<string>();
        messages.Add(Raised(() => handler.SetUserId(null)));
        messages.Add(Raised(() => handler.Transaction(null, "EUR", 1.0)));
        messages.Add(Raised(() => handler.Transaction("p", null, 1.0)));
        messages.Add(Raised(() => handler.Transaction("p", null, 1.0, "r", "s", true)));
        messages.Add(Raised(() => handler.SendCustomEventName(null)));
        messages.Add(Raised(() => handler.SendCustomEvent(null)));
        messages.Add(Raised(() => handler.SendCustomEvent(destroyed)));
        messages.Add(Raised(() => destroyed.AddInt32("k", 1)));
        return string.Join("|", messages.ToArray());
    }

    // A game without the analytics manager: every status call answers NoHandler.
    public static string WithoutManager()
    {
        TovanAnalyticsHandler handler = new TovanAnalyticsHandler();
        CustomEventData data = new CustomEventData("x");
        List<string> answers = new List<string>();
        answers.Add(handler.enabled.ToString());
        handler.enabled = true;
        answers.Add(((int)handler.FlushEvents()).ToString());
        answers.Add(((int)handler.SetUserId("u")).ToString());
        answers.Add(((int)handler.SetUserGender(1)).ToString());
        answers.Add(((int)handler.SetUserBirthYear(1990)).ToString());
        answers.Add(((int)handler.Transaction("p", "EUR", 1.0)).ToString());
        answers.Add(((int)handler.Transaction("p", "EUR", 1.0, null, null, false)).ToString());
        answers.Add(((int)handler.SendCustomEventName("e")).ToString());
        answers.Add(((int)handler.SendCustomEvent(data)).ToString());
        handler.Dispose();
        return Join(answers);
    }

    public static string Purchases()
    {
        TovanAnalyticsHandler handler = Handler();
        List<string> answers = new List<string>();
        answers.Add(((int)handler.Transaction("sword", "", 2.5)).ToString());
        answers.Add(((int)handler.Transaction("sword", "EUR", 2.5)).ToString());
        answers.Add(((int)handler.Transaction("shield", "USD", 1.0, null, "sig", true)).ToString());
        answers.Add(((int)handler.SetUserGender(1)).ToString());
        answers.Add(((int)handler.SetUserBirthYear(0)).ToString());
        answers.Add(handler.enabled.ToString());
        handler.enabled = false;
        answers.Add(((int)handler.SetUserId("u")).ToString());
        handler.enabled = true;
        TovanAnalyticsHandler.limitUserTracking = true;
        answers.Add(TovanAnalyticsHandler.limitUserTracking.ToString());
        TovanAnalyticsHandler.limitUserTracking = false;
        answers.Add(((int)handler.FlushEvents()).ToString());
        return Join(answers);
    }

    // The connected-services settings as a script sets and reads them.
    public static string ConnectSettings()
    {
        List<string> answers = new List<string>();
        TovanEngine.Connect.TovanConnectSettings.enabled = true;
        TovanEngine.Connect.TovanConnectSettings.testMode = true;
        TovanEngine.Connect.TovanConnectSettings.testEventUrl = "https://e.example/e";
        TovanEngine.Connect.TovanConnectSettings.testInitMode = 2;
        answers.Add(TovanEngine.Connect.TovanConnectSettings.enabled + " " + TovanEngine.Connect.TovanConnectSettings.testMode + " "
            + TovanEngine.Connect.TovanConnectSettings.testEventUrl + " [" + TovanEngine.Connect.TovanConnectSettings.testConfigUrl + "] "
            + TovanEngine.Connect.TovanConnectSettings.testInitMode);
        TovanEngine.Advertisements.TovanAdsSettings.SetGameId((TovanEngine.RuntimePlatform)1, "abc");
        TovanEngine.Advertisements.TovanAdsSettings.SetPlatformEnabled((TovanEngine.RuntimePlatform)1, false);
        TovanEngine.Advertisements.TovanAdsSettings.initializeOnStartup = false;
        answers.Add(TovanEngine.Advertisements.TovanAdsSettings.GetGameId((TovanEngine.RuntimePlatform)2) + " "
            + TovanEngine.Advertisements.TovanAdsSettings.IsPlatformEnabled((TovanEngine.RuntimePlatform)1) + " "
            + TovanEngine.Advertisements.TovanAdsSettings.initializeOnStartup);
        return string.Join("|", answers.ToArray());
    }

    // Drops the script's handler; the collector's thread finalises it.
    public static void Forget()
    {
        s_Handler = null;
        GC.Collect();
        GC.WaitForPendingFinalizers();
    }
}

// What a game does for each custom event it reports: an event of ten values built, sent and let go.
public static class AnalyticsHandlerBench
{
    static TovanAnalyticsHandler s_Handler;

    public static int SendTenParameterEvents(int count)
    {
        if (s_Handler == null)
            s_Handler = new TovanAnalyticsHandler();
        int accepted = 0;
        for (int i = 0; i < count; ++i)
        {
            CustomEventData data = new CustomEventData("level_done");
            data.AddInt32("level", i);
            data.AddString("mode", "hard");
            data.AddBool("won", true);
            data.AddDouble("time", 12.5);
            data.AddInt64("score", 123456789012);
            data.AddUInt32("coins", 250);
            data.AddString("weapon", "bow");
            data.AddInt16("deaths", 3);
            data.AddByte("stars", 2);
            data.AddUInt64("seed", 42);
            if (s_Handler.SendCustomEvent(data) == AnalyticsStatus.Accepted)
                ++accepted;
            data.Dispose();
        }
        return accepted;
    }
}
