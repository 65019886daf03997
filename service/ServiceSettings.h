// The service's own settings (allowed log folders, port, listen address) and the reader of the INI
// file that holds them. Plain value type; any thread.
#pragma once

#include "protocol/Protocol.h"
#include "service/ClientAllowList.h"

#include <QString>
#include <QStringList>

struct ServiceSettings {
    // Folders (or single files) whose logs clients may read, as absolute paths.
    QStringList allow{QStringLiteral("/var/log")};
    int port = protocol::kDefaultPort;  // 0 lets the system choose (tests)
    // IPv4 or IPv6 address, this machine only unless the settings say otherwise; empty (or ::) means
    // every local address, IPv6 and IPv4 where the system allows both on one socket, else IPv4.
    QString listen = QStringLiteral("127.0.0.1");
    ClientAllowList clients;  // who may connect; empty means everyone
    int maxClients = 8;             // clients served at once (a configuration accepted or a transfer begun)
    int maxClientsPerAddress = 4;   // connections from one address, served or starting
    int idleTimeoutSeconds = 120;   // a connection doing nothing this long is closed; 0 = never
    int maxStartups = 10;           // connections not configured yet, apart from those served
    int startupTimeoutSeconds = 10; // for a new connection to configure
    int giveWaySeconds = 5;         // when full, a client doing nothing this long yields to a new address; 0 = never

    // The file named by HALVORAN_CONFIG, else /etc/halvoran/halvoran.conf.
    static QString defaultPath();

    // Reads section [service] of the file at `path`. A missing file gives the defaults. A file that
    // exists but cannot be read, or holds a line or value that is not understood, is an error: false,
    // with a message for the user in `error` (the service must not start on half-understood settings).
    static bool load(const QString& path, ServiceSettings& out, QString& error);

    // Same rules on text already read; `origin` names it in messages.
    static bool parse(const QByteArray& text, const QString& origin, ServiceSettings& out, QString& error);
};
