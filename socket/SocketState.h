// The states and protocols of a socket object, shared by CSocketMaster and its parts.
#pragma once

enum SckState {
    sckClosed = 0,
    sckOpen = 1,
    sckListening = 2,
    sckResolvingHost = 4,
    sckHostResolved = 5,
    sckConnecting = 6,
    sckConnected = 7,
    sckClosing = 8,
    sckError = 9
};

enum ProtocolConstants { sckTCPProtocol = 0, sckUDPProtocol = 1 };
