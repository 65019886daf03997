/*
 * Builds the connection panel, keeps its fields and its list of services in step, and places
 * everything by hand in twips. The fields at the top and row 0 of the list show the same service:
 * a change in either is copied to the other, and comparing the texts first stops the copying from
 * going round. The looks of the first service all end in placeControls() and showFirstState(),
 * which fit the state label to its new text and carry the state over to row 0. Code that changes
 * rows itself blocks the list's signals, so serviceEdited is left for edits.
 */
#include "client/window/ConnectionPanel.h"

#include "client/controls/Twips.h"
#include "client/controls/ucUpDownBox.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>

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
// Each row starts one row height and one gap below the one before: 360 + 330 + 90 = 780, and 780 +
// 330 + 90 = 1200.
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
constexpr int kAddWidth = 375;        // the "+" after the four buttons
// Gives 5625, measured from the frame. Picture1 starts at 120 and the "+" at 5130 inside it, so
// its right edge is 120 + 5130 + 375 = 5625 as well; moving one means changing the other.
constexpr int kButtonsRight = 5160 + kGap + kAddWidth;   // the buttons end here
constexpr int kServiceButtonsWidth = 1600;
const QString kErrorText = QStringLiteral("Error de configuración");

// The state label's width: the designed one, or more when its text needs it.
int statusWidth(const QLabel* status)
{
    // The 12 are pixels, so they are added to the size hint before the conversion to twips.
    return std::max(kStatusWidth, twips::fromPixels(status->sizeHint().width() + 12));
}

} // namespace

// Creation order matters: setConnectedLook() at the end reaches placeControls() and
// showFirstState(), which use the labels, the buttons, the list with its first row and the state
// label, so all of these must exist by then.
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

    // The buttons are children of Picture1, so their rectangles count from its corner and not from
    // the frame's.
    Picture1 = new QWidget(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    auto button = [this](const QString& caption, const char* name, QRect where) {
        auto* b = new QPushButton(caption, Picture1);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(where);
        return b;
    };
    cConnect = button(QStringLiteral("Conectar"), "cConnect", twipsRect(0, 0, 1500, kButtonHeight));
    // Lies exactly over cConnect. Showing and raising it, or hiding it, decides which of the two
    // can be clicked, and cConnect itself is never hidden.
    cDisconnect = button(QStringLiteral("Desconectar"), "cDisconnect", cConnect->geometry());
    cUpdate = button(QStringLiteral("Actualizar"), "cUpdate", twipsRect(1590, 0, 1500, kButtonHeight));
    cUpdateLog = button(QStringLiteral("Pedir log ahora"), "cUpdateLog", twipsRect(3180, 0, 1860, kButtonHeight));

    Picture1->setGeometry(twipsRect(kEdge, kRow3, kButtonsRight - kEdge, kButtonHeight));
    cAddService = button(QStringLiteral("+"), "cAddService", twipsRect(5130, 0, kAddWidth, kButtonHeight));
    cAddService->setToolTip(QStringLiteral("Añadir un servicio: la ventana muestra los logs de todos juntos, "
                                           "con el servidor de cada línea"));

    services = new QTreeWidget(this);
    services->setObjectName(QStringLiteral("services"));
    services->setRootIsDecorated(false);
    services->setUniformRowHeights(true);
    services->setColumnCount(kServiceColumns);
    services->setHeaderLabels({QStringLiteral("Servidor"), QStringLiteral("Dirección"), QStringLiteral("Búfer"),
                               QStringLiteral("Archivo de logs remoto"), QStringLiteral("Estado")});
    services->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                              | QAbstractItemView::SelectedClicked);
    services->header()->setStretchLastSection(false);
    services->header()->setSectionResizeMode(ServiceLog, QHeaderView::Stretch);
    services->hide();
    // Row 0 exists from the start, even while the list is hidden, and removeService() refuses to
    // take it. The code that uses item(0) without a null check depends on that.
    auto* first = new QTreeWidgetItem(services);
    first->setFlags(first->flags() | Qt::ItemIsEditable);
    connect(services, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* changed, int column) {
        const int row = services->indexOfTopLevelItem(changed);
        // The state column is written by the panel to show something and is no setting, so a
        // change there is not reported.
        if (row < 0 || column == ServiceState)
            return;
        // The first row's address, tail and log are the fields above.
        if (row == 0 && column != ServiceName) {
            // An edited cell of row 0 goes to its field, whose change signal comes back through
            // mirror(); the cell then already holds that text and the round ends. Typing in a
            // field takes the same path from the other side: mirror() writes the cell, this
            // handler finds the field equal, and serviceEdited(0) goes out.
            const QString text = changed->text(column);
            if (column == ServiceAddress && tIP->text() != text)
                tIP->setText(text);
            else if (column == ServiceTail && tNumBytes->Text() != text)
                tNumBytes->setText(text);
            else if (column == ServiceLog && tLogPath->text() != text)
                tLogPath->setText(text);
        }
        emit serviceEdited(row);
    });
    auto mirror = [this](int column, const QString& text) {
        QTreeWidgetItem* row = item(0);
        // Without this comparison a cell edit copied to its field would be written back to the
        // cell for nothing.
        if (row->text(column) != text) {
            row->setText(column, text);
        }
    };
    connect(tIP, &QLineEdit::textChanged, this, [mirror](const QString& text) { mirror(ServiceAddress, text); });
    connect(tLogPath, &QLineEdit::textChanged, this, [mirror](const QString& text) { mirror(ServiceLog, text); });
    connect(tNumBytes, &ucUpDownBox::Change, this, [this, mirror] { mirror(ServiceTail, tNumBytes->Text()); });
    // The fields got their first texts before the signals were connected, so row 0 is filled once
    // by hand.
    mirror(ServiceAddress, tIP->text());
    mirror(ServiceTail, tNumBytes->Text());
    mirror(ServiceLog, tLogPath->text());
    auto serviceButton = [this](const QString& caption, const char* name) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->hide();
        return b;
    };
    cConnectService = serviceButton(QStringLiteral("Conectar"), "cConnectService");
    cConnectService->setToolTip(QStringLiteral("Conecta solo el servicio elegido en la lista"));
    cDisconnectService = serviceButton(QStringLiteral("Desconectar"), "cDisconnectService");
    cDisconnectService->setToolTip(QStringLiteral("Desconecta solo el servicio elegido en la lista"));
    cRemoveService = serviceButton(QStringLiteral("Quitar"), "cRemoveService");
    cRemoveService->setToolTip(QStringLiteral("Quita el servicio elegido (el primero se queda)"));

    status = new QLabel(this);
    status->setObjectName(QStringLiteral("status"));
    status->setAlignment(Qt::AlignCenter);
    status->setAutoFillBackground(true);
    // Gives the state label its first text and colours, sets which buttons are enabled and fills
    // the state cell of row 0.
    setConnectedLook(false);
    resize(toPixels(7170), toPixels(kDefaultHeight));
}

// Replaces the first three characters of the title, so "[-]  Conexión" becomes "[+]  Conexión".
// The title must already begin with a mark of three characters, or the start of the caption is
// lost.
void ConnectionPanel::setFoldMark(bool folded)
{
    setTitle((folded ? QStringLiteral("[+]") : QStringLiteral("[-]")) + title().mid(3));
}

// Changes only the label and the error flag: m_connected, the buttons and the address field stay
// as the last look left them. The text is set before placeControls() because the label's width is
// taken from it.
void ConnectionPanel::setErrorLook(const QString& text)
{
    m_error = true;
    status->setText(text);
    QPalette pal = status->palette();
    pal.setColor(QPalette::Window, QColor(255, 200, 0));
    pal.setColor(QPalette::WindowText, QColor(0, 0, 0));
    status->setPalette(pal);
    placeControls();
    showFirstState();
}

void ConnectionPanel::setRetryLook(const QString& text)
{
    // Must come first. It clears m_retry, hides cDisconnect and unlocks the address, all of which
    // the lines below set the other way; it also disables the two update buttons, which stay
    // disabled. Since it ends in showFirstState() too, firstStateShown goes out twice, first with
    // the disconnected state and then with the waiting one.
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
    showFirstState();
}

// The base look the others start from: it clears both the error and the retry flag, so calling it
// is how either of them ends.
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
    showFirstState();
}

void ConnectionPanel::showFirstState()
{
    // An error outranks the connection: connected with m_error set gives Waiting, not Up. Down is
    // left for the case where none of the three flags is set.
    setServiceState(0, status->text(), m_connected && !m_error ? StateLook::Up
                                           : m_retry || m_error ? StateLook::Waiting
                                                                : StateLook::Down);
    // Sent after the cell is written, so a listener that asks for serviceState(0) gets the new
    // text.
    emit firstStateShown();
}

// Null for a row that does not exist; the callers that accept any row number test for it.
QTreeWidgetItem* ConnectionPanel::item(int row) const
{
    return services->topLevelItem(row);
}

int ConnectionPanel::serviceCount() const
{
    return services->topLevelItemCount();
}

// Appends the row and returns its number. The texts are stored as given; serviceRow() trims name,
// address and tail when they are read.
int ConnectionPanel::addService(const ServiceRow& row)
{
    auto* added = new QTreeWidgetItem;
    added->setFlags(added->flags() | Qt::ItemIsEditable);
    added->setText(ServiceName, row.name);
    added->setText(ServiceAddress, row.address);
    added->setText(ServiceTail, row.tail);
    added->setText(ServiceLog, row.logPath);
    {
        // Keeps the insertion from being reported as an edit. The blocker silences the list's own
        // signals only, not those of its model, so the view still shows the new row.
        const QSignalBlocker block(services);
        services->addTopLevelItem(added);
    }
    setServiceState(serviceCount() - 1, QStringLiteral("Desconectado"), StateLook::Down);
    placeControls();
    return serviceCount() - 1;
}

// Later rows move up by one, so row numbers kept elsewhere must be adjusted by whoever holds them.
// Row 0 and numbers past the end are ignored.
void ConnectionPanel::removeService(int row)
{
    if (row < 1 || row >= serviceCount())
        return;
    // Taking an item out of the list hands its ownership to the caller, so it has to be deleted
    // here.
    delete services->takeTopLevelItem(row);
    placeControls();
}

ConnectionPanel::ServiceRow ConnectionPanel::serviceRow(int row) const
{
    // The fields are the source for row 0 and come back as typed, without trimming; only the name
    // exists in the list alone. A row that does not exist gives four empty strings.
    if (row == 0)
        return {item(0)->text(ServiceName).trimmed(), tIP->text(), tNumBytes->Text(), tLogPath->text()};
    const QTreeWidgetItem* it = item(row);
    if (!it)
        return {};
    return {it->text(ServiceName).trimmed(), it->text(ServiceAddress).trimmed(), it->text(ServiceTail).trimmed(),
            it->text(ServiceLog)};
}

QString ConnectionPanel::serviceName(int row) const
{
    const ServiceRow fields = serviceRow(row);
    // The trim is needed for row 0, whose address comes straight from the field. A name of spaces
    // only is already empty here and gives way to the address.
    return fields.name.isEmpty() ? fields.address.trimmed() : fields.name;
}

void ConnectionPanel::setServiceName(int row, const QString& name)
{
    if (QTreeWidgetItem* it = item(row)) {
        // A name set by code does not come back as serviceEdited.
        const QSignalBlocker block(services);
        it->setText(ServiceName, name);
    }
}

void ConnectionPanel::setServiceState(int row, const QString& text, StateLook look)
{
    QTreeWidgetItem* it = item(row);
    if (!it)
        return;
    // Text, tooltip, background and foreground each count as a change of the item, so one new
    // state would otherwise raise itemChanged several times.
    const QSignalBlocker block(services);
    it->setText(ServiceState, text);
    it->setToolTip(ServiceState, text);
    const QColor back = look == StateLook::Up ? QColor(0, 255, 0) : look == StateLook::Waiting ? QColor(255, 170, 0)
                                                                                              : QColor(255, 0, 0);
    it->setBackground(ServiceState, back);
    it->setForeground(ServiceState, look == StateLook::Down ? QColor(255, 255, 255) : QColor(0, 0, 0));
}

QString ConnectionPanel::serviceState(int row) const
{
    const QTreeWidgetItem* it = item(row);
    return it ? it->text(ServiceState) : QString();
}

int ConnectionPanel::currentService() const
{
    return services->currentItem() ? services->indexOfTopLevelItem(services->currentItem()) : -1;
}

void ConnectionPanel::setCurrentService(int row)
{
    services->setCurrentItem(item(row));
}

int ConnectionPanel::unfoldedHeight() const
{
    // 1740 twips for one service and 1740 + 1500 = 3240 for two or more. The owner has to apply
    // the new height after adding or removing a row; the panel does not resize itself.
    return kDefaultHeight + (serviceCount() > 1 ? kServiceListHeight : 0);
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
    // Sets the geometry of child widgets only, so it cannot start another resize of the panel.
    placeControls();
}

int ConnectionPanel::minimumTwipsWidth() const
{
    // The first row with both fields at their minimum, using the same gaps as placeControls(); the
    // 2 * kGap is the wider space between the address and the tail length.
    const int row1 = kEdge + labelWidth(m_ipLabel) + kGap + kIpMinWidth + 2 * kGap + labelWidth(m_numBytesLabel) + kGap
        + kNumBytesMinWidth + kGap + labelWidth(m_bytesLabel) + kEdge;
    // Room for the longest state text, so the label never changes the window's minimum.
    int longest = 0;
    for (const QString& text : {QStringLiteral("Desconectado"), QStringLiteral("Conectado"), kErrorText,
                                QStringLiteral("Reconexión en 30 s"), QStringLiteral("Reconectando…")})
        longest = std::max(longest, status->fontMetrics().horizontalAdvance(text));
    // The fixed buttons plus the state label. With the designed label width this is 5625 + 90 +
    // 1650 + 120 = 7485, and more in a font that needs a wider label.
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
    // What is left of the first row with both fields at full width; negative when it is too
    // narrow. The sixth gap is the one place() leaves after the last label.
    const int spare = width - 2 * kEdge - labels - 6 * kGap - kIpWidth - kNumBytesWidth;
    const int shrink = std::clamp(-spare, 0, (kIpWidth - kIpMinWidth) + (kNumBytesWidth - kNumBytesMinWidth));
    // Splits the shortage between the fields. With 400 twips missing, shrink is 400 and ipShrink
    // 400 * 300 / 600 = 200, so tIP gets 1600 and tNumBytes 1300. The 600 is the sum of what both
    // fields can give up (300 each) and must follow those constants. An odd twip lost in the
    // division falls to tNumBytes.
    const int ipShrink = std::min(shrink * (kIpWidth - kIpMinWidth) / 600, kIpWidth - kIpMinWidth);
    int x = kEdge;
    // Advances x past the widget and one gap, so the order of the calls is the order on screen.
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
    // Takes the rest of the row after its label, but never less than 1500 twips.
    tLogPath->setGeometry(twipsRect(x, kRow2, std::max(1500, width - x - kEdge), kRowHeight));
    const int wide = statusWidth(status);
    // Held to the right edge but never over the buttons: in a frame 8000 wide the designed label
    // starts at 8000 - 120 - 1650 = 6230, and at 7485 it reaches the limit of 5715.
    const int statusLeft = std::max(kButtonsRight + kGap, width - kEdge - wide);
    status->setGeometry(twipsRect(statusLeft, kRow3, wide, kButtonHeight));

    const bool several = serviceCount() > 1;
    services->setVisible(several);
    for (QPushButton* b : {cConnectService, cDisconnectService, cRemoveService})
        b->setVisible(several);
    // The hidden list and its buttons keep their old places, which are worked out again when a
    // second service arrives.
    if (!several)
        return;
    // The list runs from 1200 + 375 + 90 = 1665 for 1500 - 90 = 1410 twips, down to 3075. In the
    // height of 3240 that leaves 165 below it, as much as there is below the buttons with one
    // service.
    const int listTop = kRow3 + kButtonHeight + kGap;
    const int listHeight = kServiceListHeight - kGap;
    const int buttonsLeft = width - kEdge - kServiceButtonsWidth;
    services->setGeometry(twipsRect(kEdge, listTop, std::max(1500, buttonsLeft - kGap - kEdge), listHeight));
    int y = listTop;
    // The three buttons start at 1665, 2130 and 2595 and end at 2970, within the list's height. A
    // change of kServiceListHeight has to leave room for them.
    for (QPushButton* b : {cConnectService, cDisconnectService, cRemoveService}) {
        b->setGeometry(twipsRect(buttonsLeft, y, kServiceButtonsWidth, kButtonHeight));
        y += kButtonHeight + kGap;
    }
}
