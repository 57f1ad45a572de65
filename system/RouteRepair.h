// Keeps the service address reachable through the machine's ordinary default
// gateway: reads the IPv4 default routes with the system's route tool and adds
// a host route through the gateway found there.
#pragma once

#include <string>

// True when the whole text is a dotted IPv4 address: four numbers 0-255
// without leading zeros, nothing before or after.
bool IsIPv4Text(const std::string& text) noexcept;

// The gateway to use, chosen from the output of "route print 0.0.0.0": the
// tokens of every line that contains "0.0.0.0" are read in groups of five
// (destination, netmask, gateway, interface, metric); every group whose metric
// text is below "9999999" in byte order replaces the choice, taking the
// gateway column when it starts with a digit and the interface column
// otherwise (an On-link gateway). Empty when no group qualifies.
std::string ChooseRouteGateway(const std::string& routePrintOutput);

// Runs "route print 0.0.0.0" (blocking until it ends), then starts
// "route add <destination> <gateway>" hidden and does not wait for it. Does
// nothing when the destination is not IPv4 text. Always returns 0. Call it on
// a worker thread.
int AddHostRoute(const std::string& destination) noexcept;
