/*
 * Reports the activations of one QSystemTrayIcon as TrayClick codes, which buttonCode looks up for
 * the handler connected in the constructor. Create and Remove show and hide the same icon object,
 * so it can be shown again after a removal.
 */
#include "service/host/TrayIcon.h"

TrayIcon::TrayIcon(QObject* parent) : QObject(parent)
{
    connect(&m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (const qint32 code = buttonCode(reason))
            emit TrayClick(code);
    });
}

TrayIcon::~TrayIcon()
{
    // Hiding a hidden icon changes nothing, so the owner may have called Remove already.
    Remove();
}

void TrayIcon::Create(const QString& ToolTipText, const QIcon& Icon)
{
    // The notification area cuts tooltips at 127 characters.
    m_icon.setToolTip(ToolTipText.left(127));
    m_icon.setIcon(Icon);
    m_icon.show();
}

void TrayIcon::Remove()
{
    m_icon.hide();
}

QString TrayIcon::ToolTip() const
{
    return m_icon.toolTip();
}

void TrayIcon::setToolTip(const QString& text)
{
    m_icon.setToolTip(text.left(127));
}

QIcon TrayIcon::Icon() const
{
    return m_icon.icon();
}

void TrayIcon::setIcon(const QIcon& icon)
{
    m_icon.setIcon(icon);
}

bool TrayIcon::isShown() const
{
    return m_icon.isVisible();
}

qint32 TrayIcon::buttonCode(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        return LeftUp;
    case QSystemTrayIcon::Context:
        return RightUp;
    case QSystemTrayIcon::DoubleClick:
        return LeftDoubleClick;
    // A middle click ends here; the constructor's handler takes 0 as nothing to emit.
    default:
        return 0;
    }
}
