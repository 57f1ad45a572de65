// The least a client can do to reach one live candidate among dead ones,
// through Winsock alone: per candidate a non-blocking socket, connect and
// one send, then wait for the live answer. Sets the service choice against
// what the platform costs per socket, without libcurl.
#pragma once

#include <winsock2.h>

#include <string>
#include <vector>

struct CRawTarget {
    unsigned short port = 0;  // on 127.0.0.1
    std::string request;      // sent once connected
    bool live = false;        // the one whose whole answer ends the run
};

// Deals the targets out in turn to `workers` threads, as the service choice
// deals its candidates; each thread connects to its targets in order and
// sends each its request once connected. Returns the seconds until the live
// target's whole answer (head and Content-Length body) arrived; below zero
// with `error` set on failure or after `limitMs`.
double TimeRawProbe(const std::vector<CRawTarget>& targets, size_t workers, DWORD limitMs, std::string& error);
