// TCP client conversations, addressed by a handle.
//
// The client callback runs only from event processing (the user-interface event
// loop, or fdwatch::PumpWatches without one): TCP_DATAREADY when the connection is
// readable, TCP_DISCONNECT when the server has closed it. The callback's read tells
// which: once the received bytes are read, a read in the data-ready callback that
// meets the close answers kTCP_ConnectionClosed and TCP_DISCONNECT follows at once.
// TCP_DISCONNECT comes once (error code 0 for an orderly close, kTCP_ConnectionClosed
// for a reset); the handle stays valid until DisconnectFromTCPServer, after which no
// callback comes. A data-ready callback that reads nothing pauses the events of its
// handle until the next ClientTCPRead or ClientTCPWrite on it. TCP_CONNECT is not sent
// to clients. Handles are never reused within a run; an unknown handle answers
// kTCP_InvalidParameter. Time-outs of 0 mean "do not wait".
#pragma once

#include <cstddef>

constexpr int TCP_CONNECT = 1;
constexpr int TCP_DISCONNECT = 2;
constexpr int TCP_DATAREADY = 3;

// Error codes.
constexpr int kTCP_UnableToRegisterService = -1;
constexpr int kTCP_UnableToEstablishConnection = -2;
constexpr int kTCP_ExistingServer = -3;
constexpr int kTCP_FailedToConnect = -4;
constexpr int kTCP_ServerNotRegistered = -5;
constexpr int kTCP_TooManyConversations = -6;
constexpr int kTCP_ReadFailed = -7;
constexpr int kTCP_WriteFailed = -8;
constexpr int kTCP_InvalidParameter = -9;
constexpr int kTCP_OutOfMemory = -10;
constexpr int kTCP_TimeOutErr = -11;
constexpr int kTCP_NoConnectionEstablished = -12;
constexpr int kTCP_GeneralIOErr = -13;
constexpr int kTCP_ConnectionClosed = -14;

using tcpFuncPtr = int (*)(unsigned handle, int xType, int errCode, void* callbackData);

// Connects within timeoutMs, the name lookup included (a numeric address needs none);
// answers 0 with *handle set, or a negative code:
// kTCP_UnableToEstablishConnection when the name resolves to no address,
// kTCP_FailedToConnect when refused or unreachable, kTCP_TimeOutErr after timeoutMs,
// kTCP_InvalidParameter for a missing handle or name or a port above 65535.
int ConnectToTCPServer(unsigned* handle, unsigned port, const char* serverHostName,
                       tcpFuncPtr callback, void* callbackData, unsigned timeoutMs);
int DisconnectFromTCPServer(unsigned handle);
// Answers the number of bytes written (all of them) or a negative code; never raises SIGPIPE.
// kTCP_TimeOutErr when not all went within timeoutMs, kTCP_ConnectionClosed for a closed peer.
int ClientTCPWrite(unsigned handle, const void* data, size_t size, unsigned timeoutMs);
// Waits up to timeoutMs for the first byte, then answers what is there (at most size),
// or a negative code: kTCP_TimeOutErr, kTCP_ConnectionClosed. A size of 0 answers 0 at once.
int ClientTCPRead(unsigned handle, void* buffer, size_t size, unsigned timeoutMs);
