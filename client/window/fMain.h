// fMain, "Cliente de Halvoran": the client's only working window. It owns the connection (and so the
// socket), the connection panel, the event log pane, the splitter, the tab strip with the three views,
// the geolocation lookup and the flags, and wires them together: start-up, layout in twips, menus,
// settings and profiles, the command line. Main thread only.
#pragma once

#include "client/connection/ClientConnection.h"
#include "client/settings/CommandLine.h"
#include "client/log/LogIndex.h"
#include "client/log/LogSnapshot.h"
#include "client/log/ServerPrefixedLog.h"
#include "client/diagram/FlagList.h"
#include "client/geo/clsHostIP.h"
#include "client/window/LogFormatBox.h"
#include "client/window/MainLayout.h"
#include "client/window/Reconnection.h"
#include "client/window/ServiceFleet.h"
#include "client/window/WindowSeams.h"

#include <QElapsedTimer>
#include <QMainWindow>

class ConnectionPanel;
class fReference;
class DiagramView;
class SummaryView;
class TableView;
class QAction;
class QActionGroup;
class QComboBox;
class QLabel;
class QProgressBar;
class RawLogView;
class ctlSplitter;
class ctlTabs;
class logWnd;

class fMain : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kMinWidth = 7410;    // twips
    static constexpr int kMinHeight = 3735;

    explicit fMain(CommandLine commandLine = CommandLine(QStringList()), WindowSeams seams = WindowSeams::desktop());
    ~fMain() override;

    // The start-up sequence; ends with the window shown.
    void Form_Load();
    // The layout of every resize; also run by the splitter and after a panel changed its height.
    void Form_Resize();

    // Connection panel folding and the left panel.
    void Frame1_MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void ConPanClose();
    void ConPanOpen();
    void LeftPanClose();
    void LeftPanOpen();

    // Profiles.
    void OpenCfg(const QString& file);

    // One line in the event log pane.
    void AddLog(const QString& sText);

    // Refills the table / redraws the diagram, each only while its tab is selected.
    void FillLV();
    void DrawPic();

    // Children, by the names the window's parts use.
    ConnectionPanel* Frame1 = nullptr;
    logWnd* log = nullptr;
    ctlSplitter* split = nullptr;
    QWidget* fr = nullptr;
    ctlTabs* tabs = nullptr;
    RawLogView* logf = nullptr;
    TableView* lv = nullptr;     // "Tabla"
    DiagramView* pic = nullptr;  // "Diagrama"
    SummaryView* summaryView = nullptr;  // "Resumen"
    LogFormatBox* cLogType = nullptr;   // the log format chooser

    QAction* mOpenConfig = nullptr;
    QAction* mSaveConfig = nullptr;
    QAction* mExportTable = nullptr;
    QAction* mExit = nullptr;
    QAction* mStartupMaximize = nullptr;
    QAction* mRowColors = nullptr;
    QAction* mColorUsers = nullptr;
    QAction* mMarkErrors = nullptr;
    QAction* mShowBandWidth = nullptr;
    QAction* mViewConnectionPanel = nullptr;
    QAction* mViewLeftPanel = nullptr;
    QAction* mDiagramMode[2] = {nullptr, nullptr};
    QAction* mReference = nullptr;
    QAction* mAbout = nullptr;

    ClientConnection& connection() { return m_connection; }
    const LogSnapshotPtr& snapshot() const { return m_snapshot; }
    // The index of the shown log, extended as the log grows; the views read it.
    const LogIndex& logIndex() const { return m_index; }
    clsHostIP& hostIP() { return m_hostIP; }
    const FlagList& flags() const { return m_flags; }
    QWidget* clientArea() const { return m_client; }
    // The transfer's line under the panel: its text and whether its progress bar shows.
    QString transferText() const;
    bool transferBarShown() const;

    // Shows `path` in the client's reference window (opened once, then brought to the front); a
    // message names a file that cannot be read.
    void showReference(const QString& path);
    fReference* referenceWindow() const { return m_reference; }
    // The log on screen is older than the last configuration (the service refused it).
    bool shownLogIsStale() const { return m_logStale; }
    // Connecting again by itself after a lost connection (the pauses, the attempt under way).
    const Reconnection& reconnection() const { return m_reconnect; }
    // The services after the first, and the merged log of all while there are several.
    ServiceFleet& fleet() { return m_fleet; }
    // "+" of the panel: one more service (its fields in the list); returns its number.
    int addService(const ServiceLink::Fields& fields = {});
    // Removes service `service` (>= 1) from the panel and the views.
    void removeService(int service);
    // "Conectar" / "Desconectar" of the list, for one service.
    void connectService(int service);
    void disconnectService(int service);

    // Splitter settings kept while the left panel is hidden (32-bit: a wide screen's twips overflow 16).
    int iSavedSplitterPos = 0;
    int iSavedMinSize1 = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createMenus();
    void createPanels();
    void createSummaryPage();
    void wireConnection();
    void pic_visitorDoubleClicked(const QString& address);
    void tabs_TabClick(int OldTab, int NewTab);
    void showPage(int tab);

    void mOpenConfig_Click();
    void mExit_Click();
    void mSaveConfig_Click();
    void mStartupMaximize_Click();
    void mViewConnectionPanel_Click();
    void mViewLeftPanel_Click();
    void mReference_Click();
    void mAbout_Click();

    void logCompleted(const LogSnapshotPtr& log);
    // The merged log of several services changed: to the views and the status line.
    void showMerged(const MergedLog::Update& update);
    // A log with its lines' servers (several services, or a file gathered from several servers) to
    // the views; the update continues the shown log when `appended`.
    void showServersLog(const LineServersPtr& servers, bool appended, qsizetype droppedBytes, qsizetype keptBytes);
    // Back to one service: its last log to the views.
    void showFirstServiceLog();
    void wireFleet();
    void serviceEdited(int row);
    void servicesChanged();
    void showServiceState(int service);
    // The index's lines (after a new log or a new format) to the table, the diagram and the chooser.
    void showIndex(const LogIndex::Change& lines);
    void logFormatChosen(LogFormatPtr format);
    void connection_AddLog(const QString& line);
    void configurationRefused();
    QString sendTailLength();
    void showTransfer(qint64 bytes);
    void connectClicked();
    void disconnectClicked();
    void disconnectFirst();
    void connectionEnded(bool turnedAway);
    void showRetry(int secondsLeft, int attempt);
    QString shownLogText() const;
    void setFrame1Height(int heightTwips);
    int frame1HeightTwips() const;
    void setTwipsGeometry(QWidget* widget, MainLayout::TwipsRect rect);
    MainLayout::TwipsRect twipsGeometry(const QWidget* widget) const;

    CommandLine m_commandLine;
    WindowSeams m_seams;
    ClientConnection m_connection;
    LogSnapshotPtr m_snapshot;
    LogIndex m_index;
    bool m_indexFresh = true;   // the next log starts the visitor numbering afresh
    bool m_firstLineCut = false;   // the shown tail began inside its first line
    clsHostIP m_hostIP;
    FlagList m_flags;
    QWidget* m_client = nullptr;
    QLabel* m_transferText = nullptr;
    QProgressBar* m_transferBar = nullptr;
    QElapsedTimer m_transferShown;   // since the status line last showed the transfer
    QElapsedTimer m_heapTrimmed;     // since freed heap memory was last given back
    fReference* m_reference = nullptr;
    qint64 m_sentTailLength = -1;    // the tail length of the last configuration sent
    bool m_logStale = false;
    bool m_progressLine = false;     // the pane's last line is the transfer's progress
    int m_chunks = 0;                // chunks of the transfer in progress
    qint64 m_transferBytes = 0;      // bytes of the transfer in progress so far
    QString m_logReceivedAt;         // "HH:mm:ss" of the log on screen
    int m_layoutDepth = 0;
    Reconnection m_reconnect;
    ServiceFleet m_fleet;
    ServerPrefixedLog m_prefixed;    // the first service's log, when it is a file gathered from several servers
    bool m_prefixedFile = false;
    QString m_lostReason;            // why the last connection ended, for the status line while retrying
};
