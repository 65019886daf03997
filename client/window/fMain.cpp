#include "client/window/fMain.h"

#include "client/settings/ClientSettings.h"
#include "client/settings/ProfileFile.h"
#include "client/table/widgets/TableView.h"
#include "client/controls/Twips.h"
#include "client/controls/ctlSplitter.h"
#include "client/controls/ctlTabs.h"
#include "client/controls/logWnd.h"
#include "client/controls/ucUpDownBox.h"
#include "client/diagram/widgets/DiagramView.h"
#include "client/geo/GeoDataFolder.h"
#include "client/colors/VisitorColorNumbers.h"
#include "client/colors/modUserColor.h"
#include "client/window/ConnectionPanel.h"
#include "client/rawview/widgets/RawLogView.h"
#include "client/summary/AlertRule.h"
#include "client/summary/widgets/SummaryView.h"
#include "client/window/ReferenceFile.h"
#include "client/window/ServerCounts.h"
#include "client/window/SpanishNumbers.h"
#include "client/log/LogTail.h"
#include "client/window/fAbout.h"
#include "client/window/fReference.h"

#include <algorithm>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTime>

#include <malloc.h>

namespace {

using twips::fromPixels;
using twips::toPixels;

constexpr int kDefaultSplitterPos = 2307;
constexpr int kDefaultMinSize1 = 1500;
constexpr int kLogTypeWidth = 1800;   // twips
constexpr int kLogTypeMinWidth = 600;  // twips

QString onOff(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

QString sizeText(qint64 bytes)
{
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

const QString kChunkLine = QStringLiteral("Recibiendo paquetes...");

// Runs a function when the scope ends: the layout's nesting count goes down on every path.
template <typename F>
struct OnExit {
    F f;
    ~OnExit() { f(); }
};

} // namespace

fMain::fMain(CommandLine commandLine, WindowSeams seams)
    : m_commandLine(std::move(commandLine))
    , m_seams(std::move(seams))
    , m_snapshot(LogSnapshot::empty())
{
    setWindowTitle(QStringLiteral("Cliente de Halvoran"));
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("client"));
    setCentralWidget(m_client);
    createPanels();
    createMenus();
    wireConnection();
    // The designed minimum, or wider when the desktop's font needs it for the panel's labels.
    setMinimumSize(std::max(toPixels(kMinWidth), toPixels(Frame1->minimumTwipsWidth() + 2 * MainLayout::kMargin)),
                   toPixels(kMinHeight));
    resize(960, 680);
    m_client->installEventFilter(this);
}

fMain::~fMain()
{
    // The connection's events point into this window: silence them before the children go.
    m_connection.onAddLog = nullptr;
    m_connection.onStateChange = nullptr;
    m_connection.onConfigurationRefused = nullptr;
    m_connection.onConfigurationAccepted = nullptr;
    m_connection.onTransferProgress = nullptr;
    m_connection.onLogComplete = nullptr;
    m_connection.onSocketError = nullptr;
    m_connection.onSshFailed = nullptr;
    m_fleet.onMerged = nullptr;
    m_fleet.onStateChange = nullptr;
    m_fleet.onEvent = nullptr;
    while (m_fleet.several())
        m_fleet.remove(m_fleet.count() - 1);
    m_reconnect.userDisconnected();
    m_connection.closeNow();
}

void fMain::createPanels()
{
    Frame1 = new ConnectionPanel(m_client);
    setTwipsGeometry(Frame1, {MainLayout::kMargin, MainLayout::kMargin, kMinWidth - 2 * MainLayout::kMargin,
                              ConnectionPanel::kDefaultHeight});
    connect(Frame1, &ConnectionPanel::MouseDown, this, &fMain::Frame1_MouseDown);

    log = new logWnd(m_client);
    log->setObjectName(QStringLiteral("log"));
    fr = new QWidget(m_client);
    fr->setObjectName(QStringLiteral("fr"));

    tabs = new ctlTabs(fr);
    tabs->setObjectName(QStringLiteral("tabs"));
    tabs->setTabs(4);
    tabs->setCaption(1, QStringLiteral("En bruto"));
    tabs->setCaption(2, QStringLiteral("Tabla"));
    tabs->setCaption(3, QStringLiteral("Diagrama"));
    tabs->setCaption(4, QStringLiteral("Resumen"));
    tabs->setTabsWidth(80);
    tabs->setTabsHeight(25);
    QFont regular = QApplication::font();
    regular.setBold(false);
    QFont bold = regular;
    bold.setBold(true);
    tabs->setTabFont(regular);
    tabs->setTabFontActive(bold);
    connect(tabs, &ctlTabs::TabClick, this, &fMain::tabs_TabClick);

    logf = new RawLogView(fr);
    logf->setObjectName(QStringLiteral("logf"));
    lv = new TableView(fr);
    lv->setObjectName(QStringLiteral("lv"));
    lv->setIsTableSelected([this] { return tabs->SelectedTab() == 2; });
    lv->setShowError([this](const QString& text) {
        m_seams.showCritical(this, QStringLiteral("Exportar tabla (CSV)"), text);
    });
    pic = new DiagramView(fr);
    pic->setObjectName(QStringLiteral("pic"));
    pic->setSelectedPredicate([this] { return tabs->SelectedTab() == 3; });
    pic->setGeolocation(&m_hostIP, &m_flags);
    pic->watchWheelOf(this);
    connect(pic, &DiagramView::visitorDoubleClicked, this, &fMain::pic_visitorDoubleClicked);
    createSummaryPage();
    showPage(1);

    cLogType = new LogFormatBox(fr);
    cLogType->setObjectName(QStringLiteral("cLogType"));
    cLogType->showError = [this](QWidget* parent, const QString& text) {
        m_seams.showCritical(parent, QStringLiteral("Formato del log"), text);
    };
    connect(cLogType, &LogFormatBox::formatChosen, this, &fMain::logFormatChosen);

    // Created after its two panes, so the first layout pass finds them.
    split = new ctlSplitter(m_client);
    split->setObjectName(QStringLiteral("split"));
    split->setChild1(QStringLiteral("log"));
    split->setChild2(QStringLiteral("fr"));
    split->setOrientation(0);
    split->setMaintain(0);
    split->setRatioFromTop(0.25f);
    split->setSplitterPos(kDefaultSplitterPos);
    split->setMinSize1(kDefaultMinSize1);
    split->setMaxSizeAppliesTo(1);
    const int splitTop = MainLayout::kMargin + ConnectionPanel::kDefaultHeight + MainLayout::kMargin;
    setTwipsGeometry(split, {MainLayout::kMargin, splitTop, kMinWidth - 2 * MainLayout::kMargin,
                             kMinHeight - splitTop - MainLayout::kMargin});
    setTwipsGeometry(logf, {MainLayout::kViewSide, MainLayout::kViewTop, 0, 0});
    connect(split, &ctlSplitter::Resize, this, &fMain::Form_Resize);

    m_transferText = new QLabel(QStringLiteral("Desconectado"), this);
    m_transferText->setObjectName(QStringLiteral("transferText"));
    m_transferBar = new QProgressBar(this);
    m_transferBar->setObjectName(QStringLiteral("transferBar"));
    m_transferBar->setRange(0, 1000);
    m_transferBar->setTextVisible(false);
    m_transferBar->setMaximumWidth(200);
    m_transferBar->hide();
    statusBar()->addWidget(m_transferText, 1);
    statusBar()->addPermanentWidget(m_transferBar);
    statusBar()->setSizeGripEnabled(true);
}

void fMain::createSummaryPage()
{
    summaryView = new SummaryView(fr);
    summaryView->setObjectName(QStringLiteral("summaryView"));
    // The lookup reads the data folder the start-up sets; flags load later too, so both are asked late.
    summaryView->setCountries(
        [this](QByteArrayView host) {
            m_hostIP.setAddress(QString::fromLatin1(host.data(), host.size()));
            const int number = m_hostIP.CountryIndex();
            return number > 0 ? number : -1;
        },
        [this](int number) {
            return SummaryReport::Country{number, m_hostIP.CountryCode(qint16(number)), m_hostIP.CountryName(qint16(number))};
        },
        [this](int number) {
            const CMemoryDC* flag = m_flags.flag(number);
            return flag && flag->hDC() ? QPixmap::fromImage(*flag->hDC()) : QPixmap();
        });
    connect(summaryView, &SummaryView::filterRequested, this, [this](const QString& filter) {
        tabs->setSelectedTab(2);
        lv->setFilter(filter);
    });
    connect(summaryView, &SummaryView::eventLine, this, &fMain::AddLog);
    summaryView->setShowError([this](const QString& title, const QString& text) { m_seams.showCritical(this, title, text); });
}

void fMain::createMenus()
{
    auto item = [this](QMenu* menu, const QString& caption, const char* name, void (fMain::*handler)(),
                       bool checkable = false, bool checked = false) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        action->setCheckable(checkable);
        action->setChecked(checked);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    QMenu* file = menuBar()->addMenu(QStringLiteral("Archivo"));
    mOpenConfig = item(file, QStringLiteral("Abrir configuración"), "mOpenConfig", &fMain::mOpenConfig_Click);
    mSaveConfig = item(file, QStringLiteral("Guardar configuración"), "mSaveConfig", &fMain::mSaveConfig_Click);
    mExportTable = lv->exportCsvAction();
    mExportTable->setObjectName(QStringLiteral("mExportTable"));
    file->addAction(mExportTable);
    file->addAction(summaryView->exportCsvAction());
    file->addAction(summaryView->exportPngAction());
    file->addSeparator();
    mExit = item(file, QStringLiteral("Salir"), "mExit", &fMain::mExit_Click);

    QMenu* options = menuBar()->addMenu(QStringLiteral("Opciones"));
    options->addAction(summaryView->alertRulesAction());
    mStartupMaximize = item(options, QStringLiteral("Maximizar al inicio"), "mStartupMaximize",
                            &fMain::mStartupMaximize_Click, true);
    // The table's and the diagram's options act in their views, which store and redraw.
    mRowColors = lv->rowColorsAction();
    mColorUsers = lv->colorUsersAction();
    mMarkErrors = lv->markErrorsAction();
    mMarkErrors->setObjectName(QStringLiteral("mMarkErrors"));
    mShowBandWidth = pic->mShowBandWidth();
    mRowColors->setObjectName(QStringLiteral("mRowColors"));
    mColorUsers->setObjectName(QStringLiteral("mColorUsers"));
    mShowBandWidth->setObjectName(QStringLiteral("mShowBandWidth"));
    options->addAction(mRowColors);
    options->addAction(mColorUsers);
    options->addAction(mMarkErrors);
    options->addAction(mShowBandWidth);

    QMenu* view = menuBar()->addMenu(QStringLiteral("Ver"));
    mViewConnectionPanel = item(view, QStringLiteral("Panel de conexión"), "mViewConnectionPanel",
                                &fMain::mViewConnectionPanel_Click, true, true);
    mViewLeftPanel = item(view, QStringLiteral("Panel de operaciones (izquierdo)"), "mViewLeftPanel",
                          &fMain::mViewLeftPanel_Click, true, true);
    view->addSeparator();
    for (int i = 0; i < 2; ++i) {
        mDiagramMode[i] = pic->mDiagramMode(i);
        mDiagramMode[i]->setObjectName(QStringLiteral("mDiagramMode%1").arg(i));
        view->addAction(mDiagramMode[i]);
    }

    QMenu* help = menuBar()->addMenu(QStringLiteral("Ayuda"));
    mReference = item(help, QStringLiteral("Referencia"), "mReference", &fMain::mReference_Click);
    mReference->setShortcut(QKeySequence(Qt::Key_F1));
    mReference->setShortcutContext(Qt::ApplicationShortcut);
    mAbout = item(help, QStringLiteral("Acerca de Halvoran (Cliente)"), "mAbout", &fMain::mAbout_Click);
}

void fMain::wireConnection()
{
    m_connection.onAddLog = [this](const QString& line) { connection_AddLog(line); };
    m_connection.onStateChange = [this](bool connected) {
        Frame1->setConnectedLook(connected);
        m_progressLine = false;
        // A connection that ends leaves its line, whoever ended it.
        if (!connected && !m_connection.wasTurnedAway())
            AddLog(QStringLiteral("Desconectado"));
        if (connected) {
            m_reconnect.connectionUp();
            m_lostReason.clear();
        }
        if (!connected && m_transferBar->isVisible()) {
            m_transferBar->hide();
            m_transferText->setText(QStringLiteral("Transferencia interrumpida: la conexión se cerró."));
            m_lostReason = QStringLiteral("transferencia interrumpida");
        } else if (!m_transferBar->isVisible()) {
            m_transferText->setText(connected ? QStringLiteral("Conectado") : QStringLiteral("Desconectado"));
        }
        // Turned away before the greeting: say why instead of a bare "Desconectado".
        if (!connected && m_connection.wasTurnedAway())
            m_transferText->setText(ClientConnection::kTurnedAwayText);
        // Given up on a broken or hostile service: why, and which log the views still show.
        if (!connected && m_connection.lastFault())
            m_transferText->setText(
                QStringLiteral("Error de protocolo: %1. Conexión cerrada; ").arg(m_connection.lastFault()->text())
                + (m_logReceivedAt.isEmpty() ? QStringLiteral("no hay log.")
                                             : QStringLiteral("el log que se muestra es el anterior, recibido a las %1.")
                                                   .arg(m_logReceivedAt)));
        if (!connected) {
            if (m_lostReason.isEmpty())
                m_lostReason = QStringLiteral("la conexión se cerró");
            connectionEnded(m_connection.wasTurnedAway());
        }
    };
    // A failed attempt (refused, no route, ssh) ends without a state change: it was never connected.
    m_connection.onSocketError = [this](int, const QString& description) {
        m_lostReason = description;
        if (!m_connection.isConnected())
            connectionEnded(false);
    };
    m_connection.onSshFailed = [this](const QString& message) {
        m_lostReason = message;
        if (!m_connection.isConnected())
            connectionEnded(false);
    };
    m_reconnect.onAttempt = [this] {
        Frame1->setRetryLook(QStringLiteral("Reconectando…"));
        m_transferText->setText(QStringLiteral("Conectando de nuevo (intento %1)… %2")
                                    .arg(spanishCount(m_reconnect.attempt()), shownLogText()));
        m_connection.connect(Frame1->tIP->text());
    };
    m_reconnect.onWaiting = [this](int secondsLeft, int attempt) { showRetry(secondsLeft, attempt); };
    m_connection.onTransferProgress = [this](qint64 bytes) { showTransfer(bytes); };
    m_connection.onConfigurationRefused = [this] { configurationRefused(); };
    m_connection.onConfigurationAccepted = [this] {
        Frame1->setConnectedLook(m_connection.isConnected());
        m_logStale = false;
    };
    m_connection.onLogComplete = [this](const LogSnapshotPtr& log) { logCompleted(log); };
    m_connection.currentFields = [this] {
        return ClientConnection::Fields{sendTailLength(), Frame1->tLogPath->text()};
    };
    connect(Frame1->cConnect, &QPushButton::clicked, this, &fMain::connectClicked);
    connect(Frame1->cDisconnect, &QPushButton::clicked, this, &fMain::disconnectClicked);
    connect(Frame1->cUpdate, &QPushButton::clicked, this, [this] {
        m_connection.sendConfiguration(sendTailLength(), Frame1->tLogPath->text());
        m_fleet.sendOthersFields();
    });
    connect(Frame1->cUpdateLog, &QPushButton::clicked, this, [this] {
        m_connection.requestLog();
        m_fleet.requestOthersLogs();
    });
    wireFleet();
}

void fMain::wireFleet()
{
    m_fleet.onMerged = [this](const MergedLog::Update& update) { showMerged(update); };
    m_fleet.onStateChange = [this](int service) { showServiceState(service); };
    m_fleet.onEvent = [this](int service, const QString& line) {
        AddLog(QStringLiteral("[%1] %2").arg(Frame1->serviceName(service), line));
    };
    connect(Frame1->cAddService, &QPushButton::clicked, this, [this] {
        const int service = addService();
        Frame1->setCurrentService(service);
    });
    connect(Frame1->cRemoveService, &QPushButton::clicked, this, [this] { removeService(Frame1->currentService()); });
    connect(Frame1->cConnectService, &QPushButton::clicked, this, [this] { connectService(Frame1->currentService()); });
    connect(Frame1->cDisconnectService, &QPushButton::clicked, this,
            [this] { disconnectService(Frame1->currentService()); });
    connect(Frame1, &ConnectionPanel::serviceEdited, this, &fMain::serviceEdited);
}

int fMain::addService(const ServiceLink::Fields& fields)
{
    ServiceLink::Fields row = fields;
    if (row.logPath.isEmpty())
        row.logPath = Frame1->tLogPath->text();
    if (row.tail.isEmpty() || row.tail == ServiceLink::Fields().tail)
        row.tail = fields.tail.isEmpty() ? Frame1->tNumBytes->Text() : fields.tail;
    const int service = m_fleet.add(row);
    Frame1->addService({row.name, row.address, row.tail, row.logPath});
    servicesChanged();
    return service;
}

void fMain::removeService(int service)
{
    if (service < 1 || service >= m_fleet.count())
        return;
    m_fleet.remove(service);
    Frame1->removeService(service);
    servicesChanged();
}

void fMain::servicesChanged()
{
    // The panel grows by the list's height with several services (unless folded).
    if (!Frame1->isFolded())
        setFrame1Height(Frame1->unfoldedHeight());
    Frame1->Tag = QString::number(Frame1->unfoldedHeight());
    Form_Resize();
    Form_Resize();
    const bool wasSeveral = lv->rows().nextServers() != nullptr;
    std::vector<QString> names;
    for (int i = 0; i < m_fleet.count(); ++i)
        names.push_back(Frame1->serviceName(i));
    m_fleet.setNames(names);   // shows the merged log when there are several
    if (!m_fleet.several() && wasSeveral)
        showFirstServiceLog();
    for (int i = 1; i < m_fleet.count(); ++i)
        showServiceState(i);
}

void fMain::serviceEdited(int row)
{
    if (row >= 1 && row < m_fleet.count()) {
        const ConnectionPanel::ServiceRow fields = Frame1->serviceRow(row);
        m_fleet.link(row).fields = {fields.name, fields.address, fields.tail, fields.logPath};
    }
    // A new name shows in the views.
    if (m_fleet.several() && Frame1->serviceName(row) != m_fleet.names()[std::size_t(row)])
        servicesChanged();
}

void fMain::showServiceState(int service)
{
    if (service < 1 || service >= m_fleet.count())
        return;
    const ServiceLink& link = m_fleet.link(service);
    const ServiceLink::State state = link.state();
    const ConnectionPanel::StateLook look = state == ServiceLink::State::Connected ? ConnectionPanel::StateLook::Up
        : state == ServiceLink::State::Disconnected                                ? ConnectionPanel::StateLook::Down
                                                                                   : ConnectionPanel::StateLook::Waiting;
    Frame1->setServiceState(service, link.stateText(), look);
}

void fMain::connectService(int service)
{
    if (service == 0) {
        if (m_connection.isConnected() || m_connection.isConnecting())
            return;
        m_reconnect.userConnected();
        m_connection.connect(Frame1->tIP->text());
    } else if (service > 0 && service < m_fleet.count()) {
        m_fleet.link(service).connect();
    }
}

void fMain::disconnectService(int service)
{
    if (service == 0)
        disconnectFirst();
    else if (service > 0 && service < m_fleet.count())
        m_fleet.link(service).disconnect();
}

void fMain::showServersLog(const LineServersPtr& servers, bool appended, qsizetype droppedBytes, qsizetype keptBytes)
{
    if (m_indexFresh)
        m_index.reset();
    m_indexFresh = false;
    const bool rawFollows = logf->snapshot() == m_index.snapshot();
    const LogIndex::Change lines
        = appended ? m_index.updateAppended(m_snapshot, droppedBytes, keptBytes) : m_index.update(m_snapshot);
    NumberVisitorColors(m_index);
    logf->setServers(servers);
    logf->setSnapshot(m_snapshot, rawFollows ? &lines : nullptr);
    lv->setServers(servers);
    pic->setServers(servers);
    m_firstLineCut = false;
    showIndex(lines);
}

void fMain::showMerged(const MergedLog::Update& update)
{
    const MergedLog& merged = m_fleet.merged();
    m_snapshot = merged.snapshot();
    showServersLog(merged.servers(), update.appended, update.droppedBytes, update.keptBytes);
    const LineServers& servers = *merged.servers();
    m_logReceivedAt = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    m_transferText->setText(QStringLiteral("Log de %1 servicios a las %2: %3 líneas (%4), %5")
                                .arg(spanishCount(servers.serverCount()), m_logReceivedAt,
                                     spanishCount(servers.lineCount()), ServerCountsText(servers),
                                     sizeText(m_snapshot->text().size())));
}

void fMain::showFirstServiceLog()
{
    logf->setServers(nullptr);
    lv->setServers(nullptr);
    pic->setServers(nullptr);
    m_snapshot = m_fleet.lastLog(0) ? m_fleet.lastLog(0) : LogSnapshot::empty();
    m_firstLineCut = m_fleet.lastCut(0);
    const LogIndex::Change lines = m_index.update(m_snapshot);
    NumberVisitorColors(m_index);
    logf->setSnapshot(m_snapshot);
    showIndex(lines);
}

void fMain::Form_Load()
{
    // 1. The socket exists with the connection, which the window holds for its whole life.
    // 2.
    log->SetMaxLength(1000);
    // 3. The table reads its two colour options here, so steps 14 and 15 are done by it.
    lv->LVInit();
    // 4. The size may reach the whole desktop (all screens), and maximized fills it.
    if (const QScreen* screen = this->screen())
        setMaximumSize(screen->virtualSize());
    // 5.
    cLogType->setCurrentIndex(0);
    // 6.
    Frame1->Tag = QString::number(frame1HeightTwips());
    // 7.
    pic->chooseDiagramMode(0);
    // 8.
    m_hostIP.setDataPath(geo::defaultDataFolder());
    // 9. Flags are scaled smoothly by the diagram's surfaces: nothing to set.
    // 10.
    if (m_commandLine.hasOption(QStringLiteral("i"))) {
        OpenCfg(m_commandLine.optionValues(QStringLiteral("i")).value(0));
        if (m_commandLine.hasOption(QStringLiteral("c")))
            Frame1->cConnect->click();
    }
    // 11. to 13.
    const bool maximize = GS(QStringLiteral("startupmaximize"), QStringLiteral("0")) == QLatin1String("1");
    if (maximize)
        setWindowState(windowState() | Qt::WindowMaximized);
    mStartupMaximize->setChecked(maximize);
    if (GS(QStringLiteral("viewconnectionpanel"), QStringLiteral("1")) == QLatin1String("0")) {
        ConPanClose();
        mViewConnectionPanel->setChecked(false);
    }
    if (GS(QStringLiteral("viewleftpanel"), QStringLiteral("1")) == QLatin1String("0")) {
        LeftPanClose();
        mViewLeftPanel->setChecked(false);
    }
    // 16.
    modUserColor::InitUserColors();
    // 17. The diagram shows its own cursor from the start.
    // 18.
    QCoreApplication::processEvents();
    show();
    Form_Resize();
    QCoreApplication::processEvents();
    // 19.
    m_flags.load(m_hostIP, geo::flagsFolder(m_hostIP.DataPath()));
}

void fMain::Form_Resize()
{
    // The splitter's Resize calls back in here; one nested pass is what settles it.
    if (m_layoutDepth > 1)
        return;
    ++m_layoutDepth;
    OnExit leave{[this] { --m_layoutDepth; }};
    const int width = fromPixels(m_client->width());
    const int height = fromPixels(m_client->height());
    setTwipsGeometry(Frame1, MainLayout::frame(width, twipsGeometry(Frame1)));
    setTwipsGeometry(split, MainLayout::splitter(width, height, twipsGeometry(Frame1), twipsGeometry(split).top));
    tabs->setGeometry(0, 0, fr->width(), fr->height());
    const MainLayout::TwipsRect view
        = MainLayout::view(fromPixels(fr->width()), fromPixels(fr->height()), twipsGeometry(logf).top);
    for (QWidget* page : std::initializer_list<QWidget*>{logf, lv, pic, summaryView})
        setTwipsGeometry(page, view);
    // The log format list sits at the right end of the tab row; on a narrow window it gives way to the
    // tabs instead of covering the last one, and hides when too little room is left.
    const int logTypeRight = fromPixels(fr->width()) - MainLayout::kViewSide;
    const int tabsRight = fromPixels(tabs->tabs() * tabs->TabsWidth() + 4);
    const int logTypeLeft = std::max(logTypeRight - kLogTypeWidth, tabsRight);
    cLogType->setVisible(logTypeRight - logTypeLeft >= kLogTypeMinWidth);
    cLogType->setGeometry(toPixels(logTypeLeft), toPixels(45), toPixels(logTypeRight - logTypeLeft),
                          cLogType->sizeHint().height());
    DrawPic();
}

bool fMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_client && event->type() == QEvent::Resize)
        Form_Resize();
    return QMainWindow::eventFilter(watched, event);
}

void fMain::setTwipsGeometry(QWidget* widget, MainLayout::TwipsRect rect)
{
    widget->setGeometry(toPixels(rect.left), toPixels(rect.top), std::max(0, toPixels(rect.width)),
                        std::max(0, toPixels(rect.height)));
}

MainLayout::TwipsRect fMain::twipsGeometry(const QWidget* widget) const
{
    const QRect g = widget->geometry();
    return {fromPixels(g.x()), fromPixels(g.y()), fromPixels(g.width()), fromPixels(g.height())};
}

int fMain::frame1HeightTwips() const
{
    return fromPixels(Frame1->height());
}

void fMain::setFrame1Height(int heightTwips)
{
    MainLayout::TwipsRect g = twipsGeometry(Frame1);
    g.height = heightTwips;
    setTwipsGeometry(Frame1, g);
}

void fMain::Frame1_MouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int, int Y)
{
    if (Y <= ConnectionPanel::kCaptionStrip) {
        if (!Frame1->isFolded()) {
            Frame1->setFoldMark(true);
            Frame1->Tag = QString::number(frame1HeightTwips());
            setFrame1Height(ConnectionPanel::kFoldedHeight);
            mViewConnectionPanel->setChecked(false);
        } else {
            Frame1->setFoldMark(false);
            setFrame1Height(Frame1->Tag.toInt());
            mViewConnectionPanel->setChecked(true);
        }
        Form_Resize();
        Form_Resize();
    }
    Form_Resize();
}

void fMain::ConPanClose()
{
    Frame1->setFoldMark(true);
    setFrame1Height(ConnectionPanel::kFoldedHeight);
    Form_Resize();
    Form_Resize();
}

void fMain::ConPanOpen()
{
    Frame1->setFoldMark(false);
    setFrame1Height(Frame1->Tag.toInt());
    Form_Resize();
    Form_Resize();
}

void fMain::LeftPanClose()
{
    iSavedSplitterPos = split->SplitterPos();
    iSavedMinSize1 = split->MinSize1();
    split->setMinSize1(0);
    split->setSplitterPos(0);
    split->setAllowResize(false);
    log->hide();
}

void fMain::LeftPanOpen()
{
    split->setSplitterPos(iSavedSplitterPos);
    split->setMinSize1(iSavedMinSize1);
    split->setAllowResize(true);
    log->show();
}

void fMain::AddLog(const QString& sText)
{
    m_progressLine = false;
    log->LogPRT(sText);
}

void fMain::connection_AddLog(const QString& line)
{
    // One line per 5000-byte chunk would flood the pane (28,000 lines for a 140 MB tail): the transfer
    // keeps one line that counts its chunks and bytes in place.
    if (line != kChunkLine) {
        // The transfer's line ends with all its bytes, not the last tenth of a second's count.
        if (m_progressLine && m_connection.isNegotiated())
            log->LogReplaceLast(QStringLiteral("%1 (%2)").arg(kChunkLine, sizeText(m_transferBytes)));
        AddLog(line);
        return;
    }
    // The bytes are on the status line; the chunk's own bytes are not counted yet when its line comes.
    // At the negotiated level a message carries up to a megabyte and a whole tail may be one: the
    // line counts bytes instead.
    const int chunks = m_progressLine ? ++m_chunks : (m_chunks = 1);
    if (chunks == 1)
        m_transferBytes = 0;
    const QString progress = m_connection.isNegotiated()
        ? QStringLiteral("%1 (%2)").arg(kChunkLine, sizeText(m_transferBytes))
        : QStringLiteral("%1 (%2 %3)").arg(kChunkLine, spanishCount(chunks),
                                           chunks == 1 ? QStringLiteral("paquete") : QStringLiteral("paquetes"));
    if (m_progressLine) {
        log->LogReplaceLast(progress);
    } else {
        log->LogPRT(progress);
        m_progressLine = true;
    }
}

QString fMain::sendTailLength()
{
    // A number typed into the field is checked now, as leaving the field would.
    Frame1->tNumBytes->commit();
    m_sentTailLength = Frame1->tNumBytes->Value();
    return Frame1->tNumBytes->Text();
}

void fMain::configurationRefused()
{
    Frame1->setErrorLook();
    m_logStale = true;
    m_transferShown.invalidate();
    m_transferBar->hide();
    m_transferText->setText(
        m_logReceivedAt.isEmpty()
            ? QStringLiteral("El servicio rechazó la configuración (archivo o tamaño); no hay log.")
            : QStringLiteral("El servicio rechazó la configuración (archivo o tamaño): el log que se muestra es el "
                             "anterior, recibido a las %1.")
                  .arg(m_logReceivedAt));
}

void fMain::FillLV()
{
    lv->FillLV();
}

void fMain::DrawPic()
{
    pic->DrawPic();
}

void fMain::pic_visitorDoubleClicked(const QString& address)
{
    tabs->setSelectedTab(2);
    lv->setFilter(address);
}

void fMain::tabs_TabClick(int, int NewTab)
{
    if (NewTab < 1 || NewTab > 4)
        return;   // the arrow keys report 0 and 5 at the ends
    showPage(NewTab);
    if (NewTab == 2)
        FillLV();
    else if (NewTab == 3)
        DrawPic();
}

void fMain::showPage(int tab)
{
    // The chosen view comes to the front; the others are hidden too, since the table's filter row
    // does not cover what lies under it, and a hidden view costs no painting.
    QWidget* const pages[4] = {logf, lv, pic, summaryView};
    for (int i = 0; i < 4; ++i)
        pages[i]->setVisible(i + 1 == tab);
    pages[tab - 1]->raise();
}

void fMain::OpenCfg(const QString& file)
{
    const ProfileFields fields = ProfileFile::read(file);
    Frame1->tIP->setText(fields.ip);
    Frame1->tNumBytes->setText(fields.numbytes);
    Frame1->tLogPath->setText(fields.logpath);
    tabs->setSelectedTab(fields.view);
    // The services: the first one's name, then one row per other (a profile of one service has none).
    while (m_fleet.several())
        removeService(m_fleet.count() - 1);
    Frame1->setServiceName(0, fields.name);
    for (const ProfileService& other : fields.others)
        addService({other.name, other.ip, other.numbytes.isEmpty() ? QStringLiteral("100") : other.numbytes, other.logpath});
    summaryView->setRules(AlertProfile::read(file));
    cLogType->setChoice(fields.logformat);
}

void fMain::mOpenConfig_Click()
{
    const QString file = m_seams.chooseProfileToOpen(this);
    if (!file.isEmpty())
        OpenCfg(file);
}

void fMain::mSaveConfig_Click()
{
    const QString file = m_seams.chooseProfileToSave(this);
    if (file.isEmpty())
        return;
    ProfileFields fields;
    fields.ip = Frame1->tIP->text();
    fields.numbytes = Frame1->tNumBytes->Text();
    fields.logpath = Frame1->tLogPath->text();
    fields.view = tabs->SelectedTab();
    fields.logformat = cLogType->choiceKey();
    fields.name = Frame1->serviceRow(0).name;
    for (int i = 1; i < Frame1->serviceCount(); ++i) {
        const ConnectionPanel::ServiceRow row = Frame1->serviceRow(i);
        fields.others.push_back({row.name, row.address, row.tail, row.logPath});
    }
    // Unlike a settings write, losing a profile the user asked for is worth saying.
    if (!ProfileFile::write(file, fields) || !AlertProfile::write(file, summaryView->rules()))
        m_seams.showCritical(this, QStringLiteral("Guardar configuración"),
                             QStringLiteral("No se pudo guardar el perfil en %1.").arg(file));
}

void fMain::mExit_Click()
{
    close();
}

void fMain::mStartupMaximize_Click()
{
    SS(QStringLiteral("startupmaximize"), onOff(mStartupMaximize->isChecked()));
}

void fMain::mViewConnectionPanel_Click()
{
    const bool on = mViewConnectionPanel->isChecked();
    SS(QStringLiteral("viewconnectionpanel"), onOff(on));
    on ? ConPanOpen() : ConPanClose();
}

void fMain::mViewLeftPanel_Click()
{
    const bool on = mViewLeftPanel->isChecked();
    SS(QStringLiteral("viewleftpanel"), onOff(on));
    on ? LeftPanOpen() : LeftPanClose();
}

void fMain::mReference_Click()
{
    showReference(ReferenceFile::path());
}

void fMain::showReference(const QString& path)
{
    if (!QFileInfo(path).isFile()) {
        m_seams.showCritical(this, QStringLiteral("Referencia"),
                             QStringLiteral("No se encuentra la referencia de uso: %1").arg(path));
        return;
    }
    if (!m_reference)
        m_reference = new fReference(this);
    if (!m_reference->load(path)) {
        m_seams.showCritical(this, QStringLiteral("Referencia"),
                             QStringLiteral("No se puede leer la referencia de uso: %1").arg(path));
        return;
    }
    m_reference->show();
    m_reference->raise();
    m_reference->activateWindow();
}

void fMain::mAbout_Click()
{
    fAbout about(this);
    connect(&about, &fAbout::referenceRequested, this, &fMain::mReference_Click);
    m_seams.execModal(about);
}

void fMain::showTransfer(qint64 bytes)
{
    m_transferBytes = bytes;
    // The event pane's line of a negotiated transfer follows its bytes as the status line does.
    if (m_progressLine && m_connection.isNegotiated() && (bytes == 0 || !m_transferShown.isValid() || m_transferShown.elapsed() >= 100))
        log->LogReplaceLast(QStringLiteral("%1 (%2)").arg(kChunkLine, sizeText(bytes)));
    // A chunk is 5000 bytes: showing each one would relayout the status line thousands of times a
    // second. Ten updates a second read as smooth.
    if (bytes != 0 && m_transferShown.isValid() && m_transferShown.elapsed() < 100)
        return;
    m_transferShown.start();
    const qint64 wanted = std::max<qint64>(1, Frame1->tNumBytes->Value());
    if (bytes == 0)
        m_transferBar->setValue(0);
    else
        m_transferBar->setValue(int(std::min<qint64>(1000, bytes * 1000 / wanted)));
    m_transferBar->show();
    // A negotiated fetch after a change brings only what was appended: the line says so.
    m_transferText->setText((m_connection.isIncremental() ? QStringLiteral("Recibiendo lo añadido al log: %1")
                                                          : QStringLiteral("Recibiendo el log: %1"))
                                .arg(sizeText(bytes)));
}

void fMain::logCompleted(const LogSnapshotPtr& log)
{
    m_snapshot = log ? log : LogSnapshot::empty();
    m_transferShown.invalidate();
    m_transferBar->hide();
    m_progressLine = false;
    m_logStale = false;
    m_reconnect.logArrived();
    // Counted as the file holds them, the cut first line left out: exact when the transfer said where
    // in the file the tail began, estimated from the text alone otherwise.
    const LogTailSummary tail = log && m_connection.lastTail() ? *m_connection.lastTail()
                                                               : SummarizeTail(*m_snapshot, m_sentTailLength);
    // Several services: the views show the merged log (the fleet calls showMerged).
    if (m_fleet.several()) {
        const LogSnapshotPtr first = m_snapshot;
        m_snapshot = m_index.snapshot() ? m_index.snapshot() : LogSnapshot::empty();
        m_fleet.takeFirst(first, m_connection.lastChange(), tail.firstLineCut);
        if (Frame1->hasErrorLook() && m_connection.isConnected())
            Frame1->setConnectedLook(true);
        return;
    }
    m_fleet.takeFirst(m_snapshot, m_connection.lastChange(), tail.firstLineCut);
    m_logReceivedAt = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    m_transferText->setText((m_connection.lastChange().added ? QStringLiteral("Log recibido (solo lo añadido) a las %1: %2 líneas, %3")
                                                             : QStringLiteral("Log recibido a las %1: %2 líneas, %3"))
                                .arg(m_logReceivedAt, spanishCount(tail.lines), sizeText(tail.bytes)));
    if (Frame1->hasErrorLook() && m_connection.isConnected())
        Frame1->setConnectedLook(true);
    if (m_indexFresh)
        m_index.reset();
    m_indexFresh = false;
    // The connection knows when only appended bytes came; otherwise the index looks for itself.
    const LogChange& change = m_connection.lastChange();
    // A file gathered from several servers ("NAME<TAB>line", rsyslog's central file): its lines
    // without the names, each line's server beside it. Judged on every whole log.
    if (!change.added)
        m_prefixedFile = ServerPrefixedLog::looksPrefixed(m_snapshot->text());
    if (m_prefixedFile) {
        const ServerPrefixedLog::Update update
            = m_prefixed.take(m_snapshot, tail.firstLineCut, change.added, change.droppedBytes, change.keptBytes);
        m_snapshot = m_prefixed.snapshot();
        if (update.changed)
            showServersLog(m_prefixed.servers(), update.appended, update.droppedBytes, update.keptBytes);
        m_transferText->setText(m_transferText->text() + QStringLiteral(" (%1)").arg(ServerCountsText(*m_prefixed.servers())));
        return;
    }
    m_prefixed.clear();
    logf->setServers(nullptr);
    lv->setServers(nullptr);
    pic->setServers(nullptr);
    // The raw view can follow the index's change only from the log the index had.
    const bool rawFollows = logf->snapshot() == m_index.snapshot();
    const LogIndex::Change lines = change.added
        ? m_index.updateAppended(m_snapshot, change.droppedBytes, change.keptBytes)
        : m_index.update(m_snapshot);
    NumberVisitorColors(m_index);
    logf->setSnapshot(m_snapshot, rawFollows ? &lines : nullptr);
    m_firstLineCut = tail.firstLineCut;
    showIndex(lines);
    // The old log's text, lines and leaving visitors were freed in the middle of the heap, where the
    // allocator keeps them: given back to the system now and then, so the window's resident memory
    // follows what it holds rather than its busiest moment.
    if (!m_heapTrimmed.isValid() || m_heapTrimmed.elapsed() > 5000) {
        malloc_trim(0);
        m_heapTrimmed.start();
    }
}

void fMain::showIndex(const LogIndex::Change& lines)
{
    cLogType->showInUse(m_index);
    lv->setLog(&m_index, lines, m_firstLineCut);
    pic->setIndex(&m_index);
    pic->setSnapshot(m_snapshot);
    summaryView->setLog(m_index, lines, m_firstLineCut);
    FillLV();
    DrawPic();
}

void fMain::logFormatChosen(LogFormatPtr format)
{
    // The lines are read again through the new format; the raw view shows the bytes and stays.
    const LogIndex::Change lines = m_index.setFormat(std::move(format));
    NumberVisitorColors(m_index);
    showIndex(lines);
}

void fMain::connectClicked()
{
    m_fleet.connectOthers();
    if (m_connection.isConnected() || m_connection.isConnecting())
        return;
    m_reconnect.userConnected();
    // Visitor colours hold while connected to one log: a new connection starts them afresh with its
    // first log (the old log stays shown until then). Connecting again by itself keeps them.
    m_indexFresh = true;
    m_connection.connect(Frame1->tIP->text());
}

void fMain::disconnectClicked()
{
    m_fleet.disconnectOthers();
    disconnectFirst();
}

void fMain::disconnectFirst()
{
    const bool retrying = m_reconnect.isWaiting() || m_reconnect.attempt() > 0;
    m_reconnect.userDisconnected();
    if (m_connection.isConnected() || m_connection.isConnecting()) {
        m_connection.disconnect();
    }
    if (retrying && !m_connection.isConnected()) {
        Frame1->setConnectedLook(false);
        m_transferText->setText(QStringLiteral("Desconectado"));
    }
}

void fMain::connectionEnded(bool turnedAway)
{
    const std::optional<ServiceFault>& fault = m_connection.lastFault();
    // A stalled service is a lost link; any other fault would come again from the same service.
    const bool broken = fault && fault->kind != ServiceFault::Kind::Stalled;
    if (turnedAway)
        m_lostReason = ClientConnection::kTurnedAwayText;
    if (!m_reconnect.ended(turnedAway, broken)) {
        // The pause began with an earlier report of this ending: what it shows stays in front.
        if (m_reconnect.isWaiting())
            showRetry(m_reconnect.secondsLeft(), m_reconnect.attempt());
        return;
    }
    AddLog(QStringLiteral("Nuevo intento de conexión en %1 s").arg(spanishCount(m_reconnect.pauseMs() / 1000)));
}

void fMain::showRetry(int secondsLeft, int attempt)
{
    const QString seconds = spanishCount(secondsLeft);
    Frame1->setRetryLook(QStringLiteral("Reconexión en %1 s").arg(seconds));
    const QString why = m_connection.lastFault()
        ? QStringLiteral("Error de protocolo: %1").arg(m_connection.lastFault()->text())
        : QStringLiteral("Sin conexión (%1)").arg(m_lostReason.endsWith(QLatin1Char('.')) ? m_lostReason.chopped(1) : m_lostReason);
    m_transferText->setText(QStringLiteral("%1. Nuevo intento en %2 s (intento %3). %4")
                                .arg(why, seconds, spanishCount(attempt), shownLogText()));
}

QString fMain::shownLogText() const
{
    return m_logReceivedAt.isEmpty() ? QStringLiteral("No hay log.")
                                     : QStringLiteral("El log que se muestra es el recibido a las %1.").arg(m_logReceivedAt);
}

QString fMain::transferText() const
{
    return m_transferText->text();
}

bool fMain::transferBarShown() const
{
    return !m_transferBar->isHidden();
}
