// The notification-area icon of the stand-alone service: one icon with a tooltip whose mouse activity
// arrives as TrayClick codes. Main (GUI) thread only.
#pragma once

#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>

class TrayIcon : public QObject {
    Q_OBJECT
public:
    // Codes of TrayClick.
    enum Button : qint32 {
        LeftDown = 513,
        LeftUp = 514,
        LeftDoubleClick = 515,
        RightDown = 516,
        RightUp = 517,
        RightDoubleClick = 518
    };

    explicit TrayIcon(QObject* parent = nullptr);
    ~TrayIcon() override; // removes the icon

    // Shows the icon with the tooltip; mouse activity is reported through TrayClick.
    void Create(const QString& ToolTipText, const QIcon& Icon);
    void Remove();

    QString ToolTip() const;
    void setToolTip(const QString& text);
    QIcon Icon() const;
    void setIcon(const QIcon& icon);
    bool isShown() const;

    // The code Qt's activation reason stands for, or 0 for one that raises nothing. Qt reports a click
    // once it is complete, so a click is a button-up code.
    static qint32 buttonCode(QSystemTrayIcon::ActivationReason reason);

    QSystemTrayIcon* systemTrayIcon() { return &m_icon; }

signals:
    void TrayClick(qint32 Button);

private:
    QSystemTrayIcon m_icon;
};
