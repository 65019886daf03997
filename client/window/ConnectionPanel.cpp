#include "client/window/ConnectionPanel.h"

#include "client/controls/Twips.h"
#include "client/controls/ucUpDownBox.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

namespace {

using twips::toPixels;

QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(toPixels(left), toPixels(top), toPixels(width), toPixels(height));
}

QLabel* label(const QString& text, QWidget* parent)
{
    return new QLabel(text, parent);
}

// A label's width in twips: as wide as its text needs in the font in use.
int labelWidth(const QLabel* l)
{
    return twips::fromPixels(l->sizeHint().width());
}

// Designed places, twips from the frame's top left corner.
constexpr int kRow1 = 360;
constexpr int kRow2 = 780;
constexpr int kRow3 = 1200;
constexpr int kRowHeight = 330;
constexpr int kButtonHeight = 375;
constexpr int kGap = 90;
constexpr int kStatusWidth = 1650;
constexpr int kEdge = 120;

} // namespace

ConnectionPanel::ConnectionPanel(QWidget* parent)
    : QGroupBox(QStringLiteral("[-]  Conexión"), parent)
{
    setObjectName(QStringLiteral("Frame1"));
    m_ipLabel = label(QStringLiteral("IP:"), this);
    tIP = new QLineEdit(QStringLiteral("127.0.0.1"), this);
    tIP->setObjectName(QStringLiteral("tIP"));

    m_numBytesLabel = label(QStringLiteral("Capacidad del búfer:"), this);
    tNumBytes = new ucUpDownBox(this);
    tNumBytes->setObjectName(QStringLiteral("tNumBytes"));
    tNumBytes->setMax(2100000000);
    tNumBytes->setMin(100);
    tNumBytes->setAlignment(1);
    tNumBytes->setText(QStringLiteral("2000"));
    m_bytesLabel = label(QStringLiteral("bytes"), this);

    m_logPathLabel = label(QStringLiteral("Archivo de logs remoto:"), this);
    tLogPath = new QLineEdit(kDefaultLogPath, this);
    tLogPath->setObjectName(QStringLiteral("tLogPath"));

    Picture1 = new QWidget(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setGeometry(twipsRect(kEdge, kRow3, 5040, kButtonHeight));
    auto button = [this](const QString& caption, const char* name, QRect where) {
        auto* b = new QPushButton(caption, Picture1);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(where);
        return b;
    };
    cConnect = button(QStringLiteral("Conectar"), "cConnect", twipsRect(0, 0, 1500, kButtonHeight));
    cDisconnect = button(QStringLiteral("Desconectar"), "cDisconnect", cConnect->geometry());
    cUpdate = button(QStringLiteral("Actualizar"), "cUpdate", twipsRect(1590, 0, 1500, kButtonHeight));
    cUpdateLog = button(QStringLiteral("Pedir log ahora"), "cUpdateLog", twipsRect(3180, 0, 1860, kButtonHeight));

    status = new QLabel(this);
    status->setObjectName(QStringLiteral("status"));
    status->setAlignment(Qt::AlignCenter);
    status->setAutoFillBackground(true);
    setConnectedLook(false);
    resize(toPixels(7170), toPixels(kDesignedHeight));
}

void ConnectionPanel::setFoldMark(bool folded)
{
    setTitle((folded ? QStringLiteral("[+]") : QStringLiteral("[-]")) + title().mid(3));
}

void ConnectionPanel::setConnectedLook(bool connected)
{
    m_connected = connected;
    status->setText(connected ? QStringLiteral("Conectado") : QStringLiteral("Desconectado"));
    QPalette pal = status->palette();
    pal.setColor(QPalette::Window, connected ? QColor(0, 255, 0) : QColor(255, 0, 0));
    pal.setColor(QPalette::WindowText, connected ? QColor(0, 0, 0) : QColor(255, 255, 255));
    status->setPalette(pal);
    cDisconnect->setVisible(connected);
    if (connected)
        cDisconnect->raise();
    tIP->setEnabled(!connected);
    cUpdate->setEnabled(connected);
    cUpdateLog->setEnabled(connected);
}

void ConnectionPanel::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    emit MouseDown(event->button(), event->modifiers(), twips::fromPixels(at.x()), twips::fromPixels(at.y()));
    QGroupBox::mousePressEvent(event);
}

void ConnectionPanel::resizeEvent(QResizeEvent* event)
{
    QGroupBox::resizeEvent(event);
    placeControls();
}

void ConnectionPanel::placeControls()
{
    // Labels take the width their text needs in the desktop's font; the path field and the state label
    // follow the frame's width.
    const int width = twips::fromPixels(this->width());
    int x = kEdge;
    auto place = [&x](QWidget* w, int row, int w_twips) {
        w->setGeometry(twipsRect(x, row, w_twips, kRowHeight));
        x += w_twips + kGap;
    };
    place(m_ipLabel, kRow1, labelWidth(m_ipLabel));
    place(tIP, kRow1, 1800);
    x += kGap;
    place(m_numBytesLabel, kRow1, labelWidth(m_numBytesLabel));
    place(tNumBytes, kRow1, 1500);
    place(m_bytesLabel, kRow1, labelWidth(m_bytesLabel));
    x = kEdge;
    place(m_logPathLabel, kRow2, labelWidth(m_logPathLabel));
    tLogPath->setGeometry(twipsRect(x, kRow2, std::max(1500, width - x - kEdge), kRowHeight));
    const int statusLeft = std::max(5280, width - kEdge - kStatusWidth);
    status->setGeometry(twipsRect(statusLeft, kRow3, kStatusWidth, kButtonHeight));
}
