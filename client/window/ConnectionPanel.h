// Frame1, the connection panel across the top of fMain: address, tail length and log path fields, the
// four buttons and the state label, in the two looks (disconnected / connected). It folds to its
// caption strip; fMain decides when, this class only shows it. Positions are designed in twips.
// Main thread only.
#pragma once

#include <QGroupBox>

class QLabel;
class QLineEdit;
class QPushButton;
class ucUpDownBox;

class ConnectionPanel : public QGroupBox {
    Q_OBJECT
public:
    static constexpr int kDefaultHeight = 1740;   // twips, unfolded
    static constexpr int kFoldedHeight = 225;      // twips: the caption strip alone
    static constexpr int kCaptionStrip = 240;      // twips: a mouse-down at or above this Y hits the caption
    static inline const QString kDefaultLogPath = QStringLiteral("/var/log/apache2/access.log");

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

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeControls();

    QLabel* m_ipLabel;
    QLabel* m_numBytesLabel;
    QLabel* m_bytesLabel;
    QLabel* m_logPathLabel;
    bool m_connected = false;
    bool m_error = false;
    bool m_retry = false;
};
