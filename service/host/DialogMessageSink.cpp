/*
 * Shows each message in a modal box without a parent window, so a call returns only once the user
 * dismisses it.
 */
#include "service/host/DialogMessageSink.h"

#include "service/host/HostTexts.h"

#include <QMessageBox>

namespace hv::host {

void DialogMessageSink::information(const QString& text)
{
    QMessageBox::information(nullptr, QString::fromLatin1(kMessageTitle), text);
}

void DialogMessageSink::error(const QString& text)
{
    QMessageBox::critical(nullptr, QString::fromLatin1(kMessageTitle), text);
}

} // namespace hv::host
