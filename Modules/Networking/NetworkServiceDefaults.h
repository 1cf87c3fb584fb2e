#pragma once
// The default hosts of the relay proxy, the NAT facilitator and the connection tester, each with
// its "beta" variant (the one resolved). No such services exist for this engine: the defaults are
// empty, so a call that needs a service fails with its message until the game sets an address.
inline constexpr const char* kDefaultProxyHost = "";
inline constexpr const char* kDefaultProxyBetaHost = "";
inline constexpr const char* kDefaultFacilitatorHost = "";
inline constexpr const char* kDefaultFacilitatorBetaHost = "";
inline constexpr const char* kDefaultConnectionTesterHost = "";
inline constexpr const char* kDefaultConnectionTesterBetaHost = "";

inline constexpr const char* kCannotResolveProxyText =
    "Cannot resolve proxy address, make sure you are connected to the internet before connecting to a server.";
inline constexpr const char* kCannotResolveTesterText =
    "Cannot resolve connection tester address, you must be connected to the internet before performing this or set the address to something accessible to you.";
