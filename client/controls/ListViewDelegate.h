// Paints every cell of the list view itself (report rows and icon/list items) and runs in-place label
// editing. Before a report cell is painted it asks the owner's colour hook, which is how the control
// raises OnSubItemPrePaint for every painted cell. Main thread only.
#pragma once

#include "client/controls/ListImageList.h"

#include <QStyledItemDelegate>

#include <functional>

class ListViewModel;

// What the control tells its delegate about how to paint; owned by the control.
struct ListViewLook {
    quint32 backColor = 0;   // 0x00BBGGRR or a system colour
    quint32 foreColor = 0;
    int viewMode = 1;        // 0 large icons, 1 report, 2 small icons, 3 list
    int hotRow = -1;         // row under the pointer while hot tracking
    int listColumnWidth = 150;   // item width in the small-icon and list modes
    bool fullRowSelect = false;
    bool hideSelection = false;
    bool subItemImages = false;
    bool underlineHot = false;
    bool transparentText = false;   // a background picture shows behind the text
    const ListImageList* small = nullptr;
    const ListImageList* large = nullptr;
};

class ListViewDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // (item, subItem, back colour, fore colour, process): set while per-cell colouring is on.
    using PrePaintFn = std::function<void(int, int, quint32&, quint32&, bool&)>;
    using BeforeEditFn = std::function<bool()>;                      // true cancels
    using AfterEditFn = std::function<bool(const QString& newText)>; // true refuses the text

    ListViewDelegate(const ListViewModel* model, const ListViewLook* look, QObject* parent = nullptr);

    void setPrePaint(PrePaintFn fn) { m_prePaint = std::move(fn); }
    void setEditHooks(BeforeEditFn before, AfterEditFn after);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    // Check boxes: a left click on the box toggles the row's check mark.
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // The size of one item in the icon and list modes (all items have it).
    QSize itemSize(const QFont& font, int firstColumnWidth) const;

private:
    QRect checkBoxRect(const QStyleOptionViewItem& option) const;
    void paintReportCell(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void paintIconItem(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

    const ListViewModel* m_model;
    const ListViewLook* m_look;
    PrePaintFn m_prePaint;
    BeforeEditFn m_beforeEdit;
    AfterEditFn m_afterEdit;
};
