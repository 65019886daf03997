// The hidden form of the stand-alone service: it owns the tray icon TrayIcon1 and the menu mHalvoran
// ("Salir", "Estado", "Acerca de..."). Main (GUI) thread only.
#pragma once

#include "service/host/MessageSink.h"
#include "service/host/TrayIcon.h"

#include <QWidget>

#include <functional>

class QAction;
class QMenu;

class fDummy : public QWidget {
    Q_OBJECT
public:
    // port is what the status box reports as listening; clients, when given, who is connected now.
    explicit fDummy(hv::host::MessageSink& messages, int port, QWidget* parent = nullptr,
                    std::function<QString()> clients = {});
    ~fDummy() override;

    // Puts the icon with the tooltip "Halvoran" in the notification area.
    void Form_Load();
    void TrayIcon1_TrayClick(qint32 Button);
    void mExit_Click();
    void mStatus_Click();
    void mAbout_Click();

    TrayIcon TrayIcon1;
    QMenu* mHalvoran;
    QAction* mExit;
    QAction* mSep1;
    QAction* mStatus;
    QAction* mAbout;

    static QIcon programIcon();

signals:
    // "Salir": the icon is already gone; the program should end.
    void exitRequested();

private:
    hv::host::MessageSink& m_messages;
    int m_port;
    std::function<QString()> m_clients;
};
