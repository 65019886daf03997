#include "client/window/ConnectionPanel.h"

#include "client/controls/Twips.h"
#include "client/controls/ucUpDownBox.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include <algorithm>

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
constexpr int kIpWidth = 1800;
constexpr int kIpMinWidth = 1500;
constexpr int kNumBytesWidth = 1500;
constexpr int kNumBytesMinWidth = 1200;
constexpr int kButtonsRight = 5160;   // the four buttons end here
const QString kErrorText = QStringLiteral("Error de configuración");

// The state label's width: the designed one, or more when its text needs it.
int statusWidth(const QLabel* status)
{
    return std::max(kStatusWidth, twips::fromPixels(status->sizeHint().width() + 12));
}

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
    tNumBytes->setText(QStringLiteral("1000000"));   // 1 MB: a few thousand lines of a typical access log
    // A tail length is typed digit by digit: checked when the field is left or the value is sent.
    tNumBytes->setCheckOnLeave(true);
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
    resize(toPixels(7170), toPixels(kDefaultHeight));
}

void ConnectionPanel::setFoldMark(bool folded)
{
    setTitle((folded ? QStringLiteral("[+]") : QStringLiteral("[-]")) + title().mid(3));
}

void ConnectionPanel::setErrorLook(const QString& text)
{
    m_error = true;
    status->setText(text);
    QPalette pal = status->palette();
    pal.setColor(QPalette::Window, QColor(255, 200, 0));
    pal.setColor(QPalette::WindowText, QColor(0, 0, 0));
    status->setPalette(pal);
    placeControls();
}

void ConnectionPanel::setRetryLook(const QString& text)
{
    setConnectedLook(false);
    m_retry = true;
    status->setText(text);
    QPalette pal = status->palette();
    pal.setColor(QPalette::Window, QColor(255, 170, 0));
    pal.setColor(QPalette::WindowText, QColor(0, 0, 0));
    status->setPalette(pal);
    cDisconnect->setVisible(true);
    cDisconnect->raise();
    tIP->setEnabled(false);
    placeControls();
}

void ConnectionPanel::setConnectedLook(bool connected)
{
    m_connected = connected;
    m_error = false;
    m_retry = false;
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
    placeControls();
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

int ConnectionPanel::minimumTwipsWidth() const
{
    const int row1 = kEdge + labelWidth(m_ipLabel) + kGap + kIpMinWidth + 2 * kGap + labelWidth(m_numBytesLabel) + kGap
        + kNumBytesMinWidth + kGap + labelWidth(m_bytesLabel) + kEdge;
    // Room for the longest state text, so the label never changes the window's minimum.
    int longest = 0;
    for (const QString& text : {QStringLiteral("Desconectado"), QStringLiteral("Conectado"), kErrorText,
                                QStringLiteral("Reconexión en 30 s"), QStringLiteral("Reconectando…")})
        longest = std::max(longest, status->fontMetrics().horizontalAdvance(text));
    const int row3 = kButtonsRight + kGap + std::max(kStatusWidth, twips::fromPixels(longest + 12)) + kEdge;
    return std::max(row1, row3);
}

void ConnectionPanel::placeControls()
{
    // Labels take the width their text needs in the desktop's font; the two fields of the first row
    // give up width (down to a minimum) before any label is cut; the path field and the state label
    // follow the frame's width.
    const int width = twips::fromPixels(this->width());
    const int labels = labelWidth(m_ipLabel) + labelWidth(m_numBytesLabel) + labelWidth(m_bytesLabel);
    const int spare = width - 2 * kEdge - labels - 6 * kGap - kIpWidth - kNumBytesWidth;
    const int shrink = std::clamp(-spare, 0, (kIpWidth - kIpMinWidth) + (kNumBytesWidth - kNumBytesMinWidth));
    const int ipShrink = std::min(shrink * (kIpWidth - kIpMinWidth) / 600, kIpWidth - kIpMinWidth);
    int x = kEdge;
    auto place = [&x](QWidget* w, int row, int w_twips) {
        w->setGeometry(twipsRect(x, row, w_twips, kRowHeight));
        x += w_twips + kGap;
    };
    place(m_ipLabel, kRow1, labelWidth(m_ipLabel));
    place(tIP, kRow1, kIpWidth - ipShrink);
    x += kGap;
    place(m_numBytesLabel, kRow1, labelWidth(m_numBytesLabel));
    place(tNumBytes, kRow1, kNumBytesWidth - (shrink - ipShrink));
    place(m_bytesLabel, kRow1, labelWidth(m_bytesLabel));
    x = kEdge;
    place(m_logPathLabel, kRow2, labelWidth(m_logPathLabel));
    tLogPath->setGeometry(twipsRect(x, kRow2, std::max(1500, width - x - kEdge), kRowHeight));
    const int wide = statusWidth(status);
    const int statusLeft = std::max(kButtonsRight + kGap, width - kEdge - wide);
    status->setGeometry(twipsRect(statusLeft, kRow3, wide, kButtonHeight));
}
