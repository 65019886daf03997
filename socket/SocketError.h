// The one exception type the socket component raises to its callers: an error number, the source
// ("CSocketMaster.Connect") and the English description. Plain value type; any thread.
#pragma once

#include <QString>

#include <exception>
#include <string>

class SocketError : public std::exception {
public:
    SocketError(int number, QString source, QString description);

    int number() const { return m_number; }
    const QString& source() const { return m_source; }
    const QString& description() const { return m_description; }
    const char* what() const noexcept override;

private:
    int m_number;
    QString m_source;
    QString m_description;
    std::string m_what;
};
