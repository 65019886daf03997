// One entry of a list of services, as a user writes it on a command line or in a list:
// "[NAME=]HOST[:PORT]:PATH" or "[NAME=]ssh://[USER@]HOST[:SSHPORT]/PATH". PATH is absolute (the
// service serves no other), so the address ends at the first ":/" (an IPv6 HOST goes in brackets
// when a PORT follows: "[::1]:6000:/var/log/a.log"). NAME is what the merged lines are marked
// with; without one it is the address as written before the path, without "ssh://" and USER@
// ("web1", "web1:6000"), so two services on one machine still differ. Pure; any thread.
#pragma once

#include <QString>

#include <optional>

class ServiceAddress {
public:
    // Nothing, and why (English, one phrase) in `error`, for a malformed entry: an empty or
    // relative path, a HOST or PORT that ClientConnection::parseHostField or SshTunnel::parse
    // refuses, a path with ';' (the configuration message would cut it there), or a NAME that is
    // not a plain name (isPlainName).
    static std::optional<ServiceAddress> parse(const QString& text, QString* error = nullptr);

    // Letters, digits, '.', '-' and '_' only, at most kMaxNameLength characters: a name a log
    // line can begin with, followed by a tab or a blank, and read back.
    static constexpr int kMaxNameLength = 64;
    static bool isPlainName(const QString& name);

    const QString& name() const { return m_name; }
    bool hasGivenName() const { return m_givenName; }
    // What ClientConnection::connect takes: "host", "host:port", "[v6]:port" or
    // "ssh://[user@]host[:sshport]".
    const QString& host() const { return m_host; }
    const QString& path() const { return m_path; }
    bool isSsh() const { return m_ssh; }
    // The entry written back ("NAME=" only when a name was given).
    QString text() const;

private:
    QString m_name;
    QString m_host;
    QString m_path;
    bool m_givenName = false;
    bool m_ssh = false;
};
