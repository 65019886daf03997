/*
 * Sets up the two Qt item views and passes mouse presses and keys on through their hooks. The Qt
 * base class handles each event first, so a hook finds the current item and the selection already
 * updated. The hook is copied and the view watched before the base call, because slots run from
 * that call can delete the view.
 */
#include "client/controls/ListViews.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>


ListReportView::ListReportView(QWidget* parent) : QTableView(parent)
{
    setObjectName(QStringLiteral("ListReportView"));
    setFrameShape(QFrame::NoFrame);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The vertical scroll bar counts rows here, not pixels, while the horizontal one counts
    // pixels.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setShowGrid(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setMouseTracking(true);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Without this, the style's own minimum would keep rows from being made lower than it.
    verticalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setMinimumSectionSize(0);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void ListReportView::mousePressEvent(QMouseEvent* event)
{
    // The hook may destroy the control, and this view with it.
    const auto hook = hooks.afterPress;
    // Reads as null once the view is gone, and the hook is then skipped.
    QPointer<ListReportView> alive(this);
    QTableView::mousePressEvent(event);
    if (alive && hook)
        hook(event);
}

void ListReportView::keyPressEvent(QKeyEvent* event)
{
    // The hook may destroy the control, and this view with it.
    const auto hook = hooks.afterKey;
    QPointer<ListReportView> alive(this);
    QTableView::keyPressEvent(event);
    if (alive && hook)
        hook(event);
}

ListIconView::ListIconView(QWidget* parent) : QListView(parent)
{
    setObjectName(QStringLiteral("ListIconView"));
    setFrameShape(QFrame::NoFrame);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    // The view measures one item and uses its size for all, so items must not differ in size.
    setUniformItemSizes(true);
    // Items are laid out in batches of up to 10000, with events handled in between, so a long list
    // does not block the window.
    setLayoutMode(QListView::Batched);
    setBatchSize(10000);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(true);
}

void ListIconView::mousePressEvent(QMouseEvent* event)
{
    // The hook may destroy the control, and this view with it.
    const auto hook = hooks.afterPress;
    QPointer<ListIconView> alive(this);
    QListView::mousePressEvent(event);
    if (alive && hook)
        hook(event);
}

void ListIconView::keyPressEvent(QKeyEvent* event)
{
    // The hook may destroy the control, and this view with it.
    const auto hook = hooks.afterKey;
    QPointer<ListIconView> alive(this);
    QListView::keyPressEvent(event);
    if (alive && hook)
        hook(event);
}
