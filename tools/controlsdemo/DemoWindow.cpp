/*
 * Builds a window that wires the controls together and logs what they report. The constructor
 * creates the panel, the log, the splitter and the three views, and leaves the placing of the main
 * parts to layoutWindow(). That method runs on each window resize and again when the splitter
 * reports its own Resize, so the parts it reads must exist before either can happen. Tab clicks
 * choose the view and refill the table, and the menu action closes and reopens the log pane by way
 * of saved splitter settings.
 */
#include "DemoWindow.h"

#include "client/controls/Twips.h"
#include "client/controls/ctlSplitter.h"
#include "client/controls/ctlTabs.h"
#include "client/controls/ucListView.h"
#include "client/controls/logWnd.h"
#include "client/controls/ucUpDownBox.h"

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QFrame>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

using twips::toPixels;

// These lengths are in twips and pass through twipsRect() before Qt sees them. With 1440 twips to
// the inch, 60 twips are 4 pixels at 96 dpi.
constexpr int kMargin = 60;          // around the panel and the splitter
constexpr int kViewLeft = 90;        // views inside the tab strip
constexpr int kViewBottom = 180;
constexpr int kPanelHeight = 600;

QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(toPixels(left), toPixels(top), toPixels(width), toPixels(height));
}

}  // namespace

DemoWindow::DemoWindow() : m_client(new QWidget(this))
{
    setWindowTitle(QStringLiteral("Controles de Halvoran"));
    setCentralWidget(m_client);
    // This runs before m_log exists, so nothing in it may write to the log while the panel is
    // being built.
    buildConnectionPanel();

    m_log = new logWnd(m_client);
    m_log->setObjectName(QStringLiteral("log"));
    m_log->SetMaxLength(1000);
    m_fr = new QWidget(m_client);
    m_fr->setObjectName(QStringLiteral("fr"));
    m_split = new ctlSplitter(m_client);
    m_split->setObjectName(QStringLiteral("split"));
    // The splitter gets its panes as the strings used for setObjectName() above, so a name must be
    // changed in both places.
    m_split->setChild1(QStringLiteral("log"));
    m_split->setChild2(QStringLiteral("fr"));
    m_split->setOrientation(0);
    m_split->setMaintain(0);
    m_split->setRatioFromTop(0.25f);
    m_split->setSplitterPos(2307);
    m_split->setMinSize1(1500);
    m_split->setMaxSizeAppliesTo(1);
    // Connected after the settings above, because layoutWindow() uses m_tabs and m_views, which
    // buildViews() has yet to create. A Resize raised by those settings must not reach it.
    connect(m_split, &ctlSplitter::Resize, this, &DemoWindow::layoutWindow);
    buildViews();

    QMenu* view = menuBar()->addMenu(QStringLiteral("Ver"));
    m_viewLeftPanel = view->addAction(QStringLiteral("Panel de operaciones (izquierdo)"));
    m_viewLeftPanel->setCheckable(true);
    m_viewLeftPanel->setChecked(true);
    // The action starts checked, so the first trigger closes the pane and fills the saved values
    // that leftPanOpen() puts back. Qt sends triggered for the user's choice but not for
    // setChecked(), so setting the check mark in code does not move the pane.
    connect(m_viewLeftPanel, &QAction::triggered, this, [this](bool on) { on ? leftPanOpen() : leftPanClose(); });

    // Comes after everything is built, since the resize event leads to layoutWindow().
    resize(760, 480);
    addLog(QStringLiteral("Demostración de los controles"));
}

void DemoWindow::buildConnectionPanel()
{
    m_frame1 = new QFrame(m_client);
    m_frame1->setFrameShape(QFrame::StyledPanel);
    auto* label = new QLabel(QStringLiteral("Capacidad del búfer:"), m_frame1);
    label->setGeometry(8, 10, 130, 22);
    m_numBytes = new ucUpDownBox(m_frame1);
    m_numBytes->setObjectName(QStringLiteral("tNumBytes"));
    m_numBytes->setMax(2100000000);
    m_numBytes->setMin(100);
    m_numBytes->setAlignment(1);
    m_numBytes->setText(QStringLiteral("2000"));
    m_numBytes->setGeometry(140, 9, 110, 22);
    auto* unit = new QLabel(QStringLiteral("bytes"), m_frame1);
    unit->setGeometry(256, 10, 40, 22);
    // Connected after setText(), so the starting value of 2000 is not reported; addLog() would
    // have no log to write to yet.
    connect(m_numBytes, &ucUpDownBox::Change, this,
            [this] { addLog(QStringLiteral("Capacidad: ") + m_numBytes->Text()); });
    auto* add = new QPushButton(QStringLiteral("Añadir línea"), m_frame1);
    add->setGeometry(320, 8, 120, 24);
    connect(add, &QPushButton::clicked, this,
            [this] { addLog(QStringLiteral("Línea de prueba %1").arg(++m_lineNumber)); });
}

void DemoWindow::buildViews()
{
    m_tabs = new ctlTabs(m_fr);
    m_tabs->setTabs(3);
    m_tabs->setCaption(1, QStringLiteral("En bruto"));
    m_tabs->setCaption(2, QStringLiteral("Tabla"));
    m_tabs->setCaption(3, QStringLiteral("Diagrama"));
    m_tabs->setTabsWidth(80);
    m_tabs->setTabsHeight(25);
    QFont regular = m_tabs->font();
    regular.setBold(false);
    // The bold font is a copy of the regular one, so both tab states share family and size.
    QFont bold = regular;
    bold.setBold(true);
    m_tabs->setTabFont(regular);
    m_tabs->setTabFontActive(bold);

    auto* raw = new QPlainTextEdit(m_fr);
    raw->setPlainText(QStringLiteral("127.0.0.1 - - [15/Dec/2026:06:00:00 +0000] \"GET / HTTP/1.1\" 200 512"));
    // The views are stored in tab order, with tab n at index n - 1; showView() relies on this.
    m_views[0] = raw;
    m_lv = new ucListView(m_fr);
    m_lv->Initialize();
    m_lv->ColumnAdd(0, QStringLiteral("Ruta"), 160);
    m_lv->ColumnAdd(1, QStringLiteral("Tamaño"), 70, 1);
    m_lv->ColumnAdd(2, QStringLiteral("Host"), 110);
    m_lv->ColumnAdd(3, QStringLiteral("Agente"), 220);
    m_lv->setRaiseSubItemPrePaint(true);
    // Shaded alternate rows, as the table does by default.
    connect(m_lv, &ucListView::OnSubItemPrePaint, this,
            [](int item, int, quint32& back, quint32&, bool& process) {
                // Items count from 0, so the second, fourth and later even-placed rows are shaded.
                // The others leave the reference arguments as they came.
                if (item % 2 == 1) {
                    back = 0x00F0E8E0;
                    process = true;
                }
            });
    connect(m_lv, &ucListView::ItemClick, this,
            [this](int item) { addLog(QStringLiteral("ItemClick %1: %2").arg(item).arg(m_lv->ItemText(item))); });
    m_views[1] = m_lv;

    auto* diagram = new QLabel(QStringLiteral("Diagrama"), m_fr);
    diagram->setAlignment(Qt::AlignCenter);
    diagram->setAutoFillBackground(true);
    diagram->setFrameShape(QFrame::StyledPanel);
    m_views[2] = diagram;
    // A report of 0 or 4 is logged too, but it changes no view and fills no list.
    connect(m_tabs, &ctlTabs::TabClick, this, [this](int oldTab, int newTab) {
        addLog(QStringLiteral("TabClick %1 -> %2").arg(oldTab).arg(newTab));
        showView(newTab);
        if (newTab == 2)
            fillList();
    });
    // The diagram was created last and would otherwise lie on top of the other views at the start.
    showView(1);
}

void DemoWindow::showView(int tab)
{
    if (tab < 1 || tab > 3)
        return;  // the arrow keys report 0 and 4 at the ends
    // The views are not hidden: layoutWindow() gives all three the same rectangle, and the raised
    // one covers the rest.
    m_views[tab - 1]->raise();
}

void DemoWindow::fillList()
{
    // Refilled each time the tab is chosen, as the table is from the last received log.
    static const char* const rows[][4] = {
        {"/", "512", "192.0.2.10", "Mozilla/5.0 (X11; Linux x86_64)"},
        {"/css/site.css", "2.048", "192.0.2.10", "Mozilla/5.0 (X11; Linux x86_64)"},
        {"/images/logo.png", "10.240", "198.51.100.7", "curl/7.88.1"},
        {"/favicon.ico", "1.150", "203.0.113.42", "Googlebot/2.1"},
        {"/blog/", "8.300", "192.0.2.10", "Mozilla/5.0 (X11; Linux x86_64)"},
    };
    // Without this, choosing the tab again would add the same rows a second time.
    m_lv->Clear();
    int item = 0;
    for (const auto& row : rows) {
        m_lv->ItemAdd(item, QString::fromUtf8(row[0]));
        for (int sub = 1; sub < 4; ++sub)
            m_lv->setSubItemText(item, sub, QString::fromUtf8(row[sub]));
        ++item;
    }
}

void DemoWindow::addLog(const QString& text)
{
    m_log->LogPRT(text);
}

// Saves the position and minimum before changing them, so a second call without leftPanOpen() in
// between would overwrite the values to restore with the closed ones.
void DemoWindow::leftPanClose()
{
    m_savedSplitterPos = m_split->SplitterPos();
    m_savedMinSize1 = m_split->MinSize1();
    // The minimum goes to 0 first, so that position 0 is within the limits when it is set.
    m_split->setMinSize1(0);
    m_split->setSplitterPos(0);
    m_split->setAllowResize(false);
    m_log->hide();
}

void DemoWindow::leftPanOpen()
{
    // The position returns while the minimum is still 0. With 2307 and 1500 saved, the position
    // already satisfies the minimum when that is set again.
    m_split->setSplitterPos(m_savedSplitterPos);
    m_split->setMinSize1(m_savedMinSize1);
    m_split->setAllowResize(true);
    m_log->show();
}

void DemoWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    layoutWindow();
}

void DemoWindow::layoutWindow()
{
    const int width = twips::fromPixels(m_client->width());
    const int height = twips::fromPixels(m_client->height());
    m_frame1->setGeometry(twipsRect(kMargin, kMargin, width - 2 * kMargin, kPanelHeight));
    // This is 60 + 600 + 60 = 720 twips. For a client height of 6600, the splitter gets 6600 - 60
    // - 720 = 5820.
    const int splitTop = kMargin + kPanelHeight + kMargin;
    const QRect split = twipsRect(kMargin, splitTop, width - 2 * kMargin, height - kMargin - splitTop);
    // The comparison also ends the recursion: in the nested call the geometry already matches, so
    // only the parts below are placed.
    if (m_split->geometry() != split)
        m_split->setGeometry(split);  // its Resize brings this back for the views below
    // Read after the splitter has its new geometry, because the size of m_fr depends on it.
    const int frWidth = twips::fromPixels(m_fr->width());
    const int frHeight = twips::fromPixels(m_fr->height());
    m_tabs->setGeometry(0, 0, m_fr->width(), m_fr->height());
    const int viewTop = 480;
    for (QWidget* v : m_views)
        v->setGeometry(twipsRect(kViewLeft, viewTop, frWidth - 2 * kViewLeft, frHeight - viewTop - kViewBottom));
}

void DemoWindow::dragSplitterForScreenshot()
{
    m_split->setLiveUpdate(false);
    QWidget* bar = m_split->bar();
    const QPoint start(2, 20);
    // sendEvent() handles each event before it returns and does not take ownership, so both can
    // live on the stack. The point must lie inside the bar, in the bar's own coordinates.
    QMouseEvent press(QEvent::MouseButtonPress, start, bar->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(bar, &press);
    const QPoint end = start + QPoint(120, 0);
    // A move has no button that caused it, hence NoButton, while the held left button appears in
    // the button state.
    QMouseEvent move(QEvent::MouseMove, end, bar->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
}
