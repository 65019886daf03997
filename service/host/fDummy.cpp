/*
 * Gives a hidden widget a tray icon and a popup menu whose entries lead to handlers on the same
 * object. The constructor connects the signals but shows no icon; Form_Load does that, with the
 * window icon the constructor set. Status and about texts go out through the message sink, while
 * leaving is only announced by a signal that the owner must act on.
 */
#include "service/host/fDummy.h"

#include "service/host/HostTexts.h"

#include <QCursor>
#include <QMenu>

// Outside any namespace: the resource's init function has external linkage.
static void initIconResources()
{
    Q_INIT_RESOURCE(halvoran_icons);
}

fDummy::fDummy(hv::host::MessageSink& messages, int port, QWidget* parent, std::function<QString()> clients)
    : QWidget(parent), m_messages(messages), m_port(port), m_clients(std::move(clients))
{
    setWindowTitle(QStringLiteral("halvoran"));
    setWindowIcon(programIcon());

    mHalvoran = new QMenu(this);
    mExit = mHalvoran->addAction(QStringLiteral("Salir"));
    mSep1 = mHalvoran->addSeparator();
    mStatus = mHalvoran->addAction(QStringLiteral("Estado"));
    mAbout = mHalvoran->addAction(QStringLiteral("Acerca de..."));
    connect(mExit, &QAction::triggered, this, &fDummy::mExit_Click);
    connect(mStatus, &QAction::triggered, this, &fDummy::mStatus_Click);
    connect(mAbout, &QAction::triggered, this, &fDummy::mAbout_Click);
    connect(&TrayIcon1, &TrayIcon::TrayClick, this, &fDummy::TrayIcon1_TrayClick);
}

fDummy::~fDummy() = default;

QIcon fDummy::programIcon()
{
    // Has to come before the first ":/" lookup, because a resource linked in from a static library
    // is not registered by itself. Repeating it is harmless.
    initIconResources();
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/halvoran/icons/halvoran-%1.png").arg(size), QSize(size, size));
    return icon;
}

void fDummy::Form_Load()
{
    TrayIcon1.Create(QString::fromLatin1(hv::host::kDisplayName), windowIcon());
}

void fDummy::TrayIcon1_TrayClick(qint32 Button)
{
    switch (Button) {
    case TrayIcon::LeftUp:
    case TrayIcon::RightUp:
        // Brings the menu up without a nested loop, so the tray and the sockets keep running.
        activateWindow();
        mHalvoran->popup(QCursor::pos());
        break;
    case TrayIcon::LeftDoubleClick:
        mStatus_Click();
        break;
    default:
        break;
    }
}

void fDummy::mExit_Click()
{
    // The icon goes first, so slots connected to exitRequested already find it gone.
    TrayIcon1.Remove();
    emit exitRequested();
}

void fDummy::mStatus_Click()
{
    // Calling an empty std::function would throw, so without a clients callback the text is built
    // from the port alone.
    m_messages.information(m_clients ? hv::host::statusText(m_port, m_clients()) : hv::host::statusText(m_port));
}

void fDummy::mAbout_Click()
{
    m_messages.information(hv::host::aboutText());
}
