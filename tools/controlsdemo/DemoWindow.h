// The demo window: a connection-panel strip with the buffer capacity box, and below it the splitter with
// the event log pane on the left and the tab strip with three views on the right, laid out in twips the
// way the client's main window does. Main thread only.
#pragma once

#include <QMainWindow>

class ctlSplitter;
class ctlTabs;
class logWnd;
class ucListView;
class ucUpDownBox;
class QAction;
class QFrame;
class QPlainTextEdit;
class QWidget;

class DemoWindow : public QMainWindow {
    Q_OBJECT
public:
    DemoWindow();

    ctlTabs* tabs() const { return m_tabs; }
    ctlSplitter* splitter() const { return m_split; }
    // Presses the splitter bar and moves it 120 pixels with live update off, leaving the button down, so a
    // screenshot shows the bar as it looks during such a drag.
    void dragSplitterForScreenshot();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildConnectionPanel();
    void buildViews();
    void layoutWindow();
    void showView(int tab);
    void fillList();
    void leftPanClose();
    void leftPanOpen();
    void addLog(const QString& text);

    QWidget* m_client;
    QFrame* m_frame1;
    ucUpDownBox* m_numBytes;
    ctlSplitter* m_split;
    logWnd* m_log;
    QWidget* m_fr;
    ctlTabs* m_tabs;
    ucListView* m_lv;
    QWidget* m_views[3] = {};
    QAction* m_viewLeftPanel;
    int m_savedSplitterPos = 0;
    int m_savedMinSize1 = 0;
    int m_lineNumber = 0;
};
