// The two views a ucListView shows its rows in: a table for the report mode and a list for the icon and
// list modes. Thin: after Qt has handled a mouse press or a key they tell the control, which turns it
// into its own events. Main thread only.
#pragma once

#include <QListView>
#include <QTableView>

#include <functional>

class QKeyEvent;
class QMouseEvent;

struct ListViewHooks {
    std::function<void(QMouseEvent*)> afterPress;
    std::function<void(QKeyEvent*)> afterKey;
};

class ListReportView : public QTableView
{
    Q_OBJECT
public:
    explicit ListReportView(QWidget* parent);
    ListViewHooks hooks;
    // Lays the rows out now, so scrolling right after rows were added reaches the new ones.
    void layoutNow() { executeDelayedItemsLayout(); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

class ListIconView : public QListView
{
    Q_OBJECT
public:
    explicit ListIconView(QWidget* parent);
    ListViewHooks hooks;
    void layoutNow() { executeDelayedItemsLayout(); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
