// Frame1, the connection panel across the top of fMain: address, tail length and log path fields, the
// four buttons and the state label, in the two looks (disconnected / connected). It folds to its
// caption strip; fMain decides when, this class only shows it. Positions are designed in twips.
//
// The panel holds a list of services (name, address, tail, log, state). The fields above are the
// first service's; "+" adds another, and with two or more the list shows below the buttons (the
// panel grows by its height), one row per service with its own state, its cells edited in place
// (the first row's address, tail and log are the fields above), and beside it "Conectar",
// "Desconectar" and "Quitar" for the chosen service. With one service the panel looks as it always
// did but for the "+". Main thread only.
#pragma once

#include <QGroupBox>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class ucUpDownBox;

class ConnectionPanel : public QGroupBox {
    Q_OBJECT
public:
    static constexpr int kDefaultHeight = 1740;   // twips, unfolded
    static constexpr int kFoldedHeight = 225;      // twips: the caption strip alone
    static constexpr int kCaptionStrip = 240;      // twips: a mouse-down at or above this Y hits the caption
    static constexpr int kServiceListHeight = 1500;   // twips the list adds below the buttons
    static inline const QString kDefaultLogPath = QStringLiteral("/var/log/apache2/access.log");

    // The list's columns.
    enum ServiceColumn { ServiceName = 0, ServiceAddress, ServiceTail, ServiceLog, ServiceState, kServiceColumns };
    struct ServiceRow {
        QString name;
        QString address;
        QString tail;
        QString logPath;
    };

    explicit ConnectionPanel(QWidget* parent = nullptr);

    QLineEdit* tIP;
    ucUpDownBox* tNumBytes;
    QLineEdit* tLogPath;
    QWidget* Picture1;   // holds the four buttons
    QPushButton* cConnect;
    QPushButton* cDisconnect;
    QPushButton* cUpdate;
    QPushButton* cUpdateLog;
    QLabel* status;
    QPushButton* cAddService;
    QTreeWidget* services;          // shown with two services or more
    QPushButton* cConnectService;   // for the chosen row
    QPushButton* cDisconnectService;
    QPushButton* cRemoveService;

    // Services: row 0 is the first one (the fields above). Adding or removing changes the panel's
    // wanted height (unfoldedHeight).
    int serviceCount() const;
    int addService(const ServiceRow& row);
    void removeService(int row);   // row >= 1
    // The row's fields (row 0: the name from the list, the rest from the fields above).
    ServiceRow serviceRow(int row) const;
    // The name the views show: the name given, else the address as written.
    QString serviceName(int row) const;
    void setServiceName(int row, const QString& name);
    // The state cell: its text and whether it reads as working (green), waiting (amber) or down (red).
    enum class StateLook { Up, Waiting, Down };
    void setServiceState(int row, const QString& text, StateLook look);
    QString serviceState(int row) const;
    // The chosen row (-1: none).
    int currentService() const;
    void setCurrentService(int row);
    // The height in twips the unfolded panel needs: the designed one, plus the list's with several services.
    int unfoldedHeight() const;

    // The unfolded height in twips as decimal text, written at start-up and before each fold.
    QString Tag;

    // "[-]" or "[+]" followed by the caption from its fourth character on.
    QString Caption() const { return title(); }
    void setCaption(const QString& caption) { setTitle(caption); }
    bool isFolded() const { return title().startsWith(QLatin1String("[+]")); }
    // Puts the mark in front of the rest of the caption.
    void setFoldMark(bool folded);

    // The connected look (green "Conectado", "Desconectar" over "Conectar", the address locked) or the
    // disconnected one.
    void setConnectedLook(bool connected);
    bool hasConnectedLook() const { return m_connected; }
    // Connected, but the service refused the configuration: the state label says `text` in red until
    // the next connected or disconnected look.
    void setErrorLook(const QString& text = QStringLiteral("Error de configuración"));
    bool hasErrorLook() const { return m_error; }

    // Connection lost, another attempt coming: the state label says `text` on amber, "Desconectar"
    // (which stops the attempts) over "Conectar", the address locked, nothing to ask of a service.
    void setRetryLook(const QString& text);
    bool hasRetryLook() const { return m_retry; }

    // The narrowest width in twips at which every label and button shows whole.
    int minimumTwipsWidth() const;

signals:
    // A mouse button went down on the frame itself; X and Y in twips from its top left corner.
    void MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    // A cell of row `row` was edited in the list, or (row 0) a field above.
    void serviceEdited(int row);
    // The state label changed look (the first row's state follows it).
    void firstStateShown();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeControls();
    void showFirstState();
    QTreeWidgetItem* item(int row) const;

    QLabel* m_ipLabel;
    QLabel* m_numBytesLabel;
    QLabel* m_bytesLabel;
    QLabel* m_logPathLabel;
    bool m_connected = false;
    bool m_error = false;
    bool m_retry = false;
};
