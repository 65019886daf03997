// The client's list control: rows of plain-text cells in a report view with a header (a QTableView) or
// in the icon and list views (a QListView), over one lean model. Its owner drives it through the flat
// interface below and hears about it through Qt signals named after its events; before each cell is
// painted it can ask the owner for the cell's colours (OnSubItemPrePaint). Besides rows it keeps itself,
// it has an owner-data mode: the owner gives a row count and a function that returns a cell's text, and
// the control copies no text at all. Main thread only.
//
// Indexes and counts are 32-bit. Values out of range never crash or hang the control:
// - methods and property writes with a row, column or image index that does not exist do nothing and
//   return false (reads give "", 0, false or -1); `ItemAdd`/`ColumnAdd` at a position past the end
//   append;
// - `ViewMode` outside 0..3, `BorderStyle` outside 0..2, `ScaleMode` outside 0..7, a `ColumnAlign`
//   outside 0..2 and `ColumnAutosize` types below -2 are ignored (`ColumnAdd` takes an unknown `Align`
//   as left);
// - widths are limited to 0..32767 pixels, indents to 0..255 images, image list sizes to 1..256 pixels.
// In owner-data mode the owner holds the texts: `ItemAdd`, `ItemRemove`, `SubItemSet`, text, icon,
// indent, check and cut writes and `Sort` return false; selection and focus work as in item mode.
// Reads of a cell's text (`ItemText`, `SubItemText`) give at most its first 256 characters (never half of
// a character that takes two UTF-16 units); the views paint the whole text.
#pragma once

#include "client/controls/ListImageList.h"
#include "client/controls/ListViewDelegate.h"
#include "client/controls/ListViewModel.h"

#include <QFrame>
#include <QPoint>

class QAbstractItemView;
class QItemSelection;
class QItemSelectionModel;
class QTimer;
class ListIconView;
class ListReportView;

class ucListView : public QFrame
{
    Q_OBJECT
public:
    using CellTextFn = ListViewModel::CellTextFn;

    static constexpr int kMaxTextRead = 256;

    // Platform find flags for ItemFindText: whole text (case ignored), beginning of text, wrap around.
    static constexpr int kFindString = 0x0002;
    static constexpr int kFindPartial = 0x0008;
    static constexpr int kFindWrap = 0x0020;
    // Item state flags for ItemFindState.
    static constexpr int kStateFocused = 0x0001;
    static constexpr int kStateSelected = 0x0002;
    static constexpr int kStateCut = 0x0004;
    // Column widths for ColumnAutosize.
    static constexpr int kAutosizeContents = -1;
    static constexpr int kAutosizeHeader = -2;

    explicit ucListView(QWidget* parent = nullptr);
    ~ucListView() override;

    // --- methods ---
    bool Initialize();
    bool InitializeImageListSmall(int ImageWidth = 16, int ImageHeight = 16);
    bool InitializeImageListLarge(int ImageWidth = 32, int ImageHeight = 32);
    bool InitializeImageListHeader(int ImageWidth = 16, int ImageHeight = 16);
    int ImageListSmall_AddBitmap(const QImage& hBitmap, quint32 MaskColor = ListImageList::kNoMask);
    int ImageListLarge_AddBitmap(const QImage& hBitmap, quint32 MaskColor = ListImageList::kNoMask);
    int ImageListHeader_AddBitmap(const QImage& hBitmap, quint32 MaskColor = ListImageList::kNoMask);
    int ImageListSmall_AddIcon(const QIcon& hIcon);
    int ImageListLarge_AddIcon(const QIcon& hIcon);
    int ImageListHeader_AddIcon(const QIcon& hIcon);
    bool Refresh();
    bool Clear();
    bool Sort(int Column = 0, int SortOrder = 1, int SortType = 0);
    // A local picture file (a path or a file: URL) tiled behind the rows; "" removes it. Other
    // addresses are refused: the control downloads nothing.
    bool BackgroundPictureSet(const QString& URL);
    bool ColumnAdd(int Column, const QString& Text, int Width, int Align = 0, int Icon = -1);
    bool ColumnRemove(int Column);
    bool ColumnAutosize(int Column, int AutosizeType = kAutosizeHeader);
    bool ItemAdd(int Item, const QString& Text, int Indent = 0, int Icon = -1);
    bool ItemRemove(int Item);
    bool ItemEnsureVisible(int Item);
    int ItemFindText(const QString& Text, int StartItem = -1, int Coincidence = kFindString);
    int ItemFindState(int StartItem = -1, int State = kStateSelected);
    int ItemHitTest(double X, double Y) const;
    bool SubItemSet(int Item, int SubItem, const QString& Text, int Icon = -1);
    // The widget that shows the rows now (the table in report mode, else the list); null before
    // Initialize.
    QAbstractItemView* GetHWND() const;

    // --- owner-data mode ---
    // Switches to owner-data rows (no rows until SetOwnerDataCount) and back (an empty function).
    bool SetOwnerData(CellTextFn cellText);
    // The number of rows; rows are added or removed at the end and every visible cell is read again.
    bool SetOwnerDataCount(int count);
    bool OwnerData() const;

    // --- properties ---
    QString ColumnText(int Column) const;
    bool setColumnText(int Column, const QString& Text);
    int ColumnWidth(int Column) const;
    bool setColumnWidth(int Column, int Width);
    int ColumnAlign(int Column) const;
    bool setColumnAlign(int Column, int Align);
    int ColumnIcon(int Column) const;
    bool setColumnIcon(int Column, int Icon);
    QString ItemText(int Item) const;
    bool setItemText(int Item, const QString& Text);
    int ItemIcon(int Item) const;
    bool setItemIcon(int Item, int Icon);
    int ItemIndent(int Item) const;
    bool setItemIndent(int Item, int Indent);
    bool ItemSelected(int Item) const;
    bool setItemSelected(int Item, bool Selected);
    bool ItemFocused(int Item) const;
    bool setItemFocused(int Item, bool Focused);
    bool ItemChecked(int Item) const;
    bool setItemChecked(int Item, bool Checked);
    bool ItemGhosted(int Item) const;
    bool setItemGhosted(int Item, bool Ghosted);
    QString SubItemText(int Item, int SubItem) const;
    bool setSubItemText(int Item, int SubItem, const QString& Text);
    int SubItemIcon(int Item, int SubItem) const;
    bool setSubItemIcon(int Item, int SubItem, int Icon);
    int Count() const;
    int ColumnCount() const;
    int SelectedCount() const;
    quint32 BackColor() const { return m_look.backColor; }
    void setBackColor(quint32 color);
    quint32 ForeColor() const { return m_look.foreColor; }
    void setForeColor(quint32 color);
    QFont Font() const { return font(); }   // written with QWidget::setFont, applied at once
    int BorderStyle() const { return m_borderStyle; }
    void setBorderStyle(int style);
    int ViewMode() const { return m_look.viewMode; }
    void setViewMode(int mode);
    bool FullRowSelect() const { return m_look.fullRowSelect; }
    void setFullRowSelect(bool on);
    bool GridLines() const { return m_gridLines; }
    void setGridLines(bool on);
    bool CheckBoxes() const { return m_model.checkBoxes(); }
    void setCheckBoxes(bool on);
    bool HeaderDragDrop() const { return m_headerDragDrop; }
    void setHeaderDragDrop(bool on);
    bool LabelTips() const { return m_labelTips; }
    void setLabelTips(bool on) { m_labelTips = on; }
    bool OneClickActivate() const { return m_oneClickActivate; }
    void setOneClickActivate(bool on);
    bool TrackSelect() const { return m_trackSelect; }
    void setTrackSelect(bool on);
    bool UnderlineHot() const { return m_look.underlineHot; }
    void setUnderlineHot(bool on);
    bool SubItemImages() const { return m_look.subItemImages; }
    void setSubItemImages(bool on);
    bool ScrollBarFlat() const { return m_scrollBarFlat; }
    void setScrollBarFlat(bool on) { m_scrollBarFlat = on; }
    bool HeaderFlat() const { return m_headerFlat; }
    void setHeaderFlat(bool on);
    bool HeaderHide() const { return m_headerHide; }
    void setHeaderHide(bool on);
    bool HideSelection() const { return m_look.hideSelection; }
    void setHideSelection(bool on);
    bool LabelEdit() const { return m_labelEdit; }
    void setLabelEdit(bool on);
    bool MultiSelect() const { return m_multiSelect; }
    void setMultiSelect(bool on);
    bool HeaderFixedWidth() const { return m_headerFixedWidth; }
    void setHeaderFixedWidth(bool on);
    bool Enabled() const { return isEnabled(); }   // written with QWidget::setEnabled
    int ScaleMode() const { return m_scaleMode; }
    void setScaleMode(int mode);
    bool RaiseSubItemPrePaint() const { return m_raiseSubItemPrePaint; }
    void setRaiseSubItemPrePaint(bool on);

signals:
    void Click();
    void DblClick();
    void ItemClick(int Item);
    void ItemCheck(int Item);
    void ColumnClick(int Column);
    void ColumnRightClick(int Column);
    void KeyDown(int KeyCode, int Shift);
    void KeyPress(int KeyAscii);
    void KeyUp(int KeyCode, int Shift);
    void MouseDown(int Button, int Shift, double X, double Y);
    void MouseMove(int Button, int Shift, double X, double Y);
    void MouseUp(int Button, int Shift, double X, double Y);
    void MouseEnter();
    void MouseLeave();
    void BeforeLabelEdit(bool& Cancel);
    void AfterLabelEdit(bool& Cancel, const QString& NewString);
    void Resize();
    void OnSubItemPrePaint(int Item, int SubItem, quint32& TextBackColor, quint32& TextForeColor, bool& Process);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool ready() const { return m_initialized; }
    QAbstractItemView* currentView() const;
    void refit();
    void applyColors();
    void applyRowHeight();
    void applyEditTriggers();
    void updateColumnSection();
    void onSelectionChanged(const QItemSelection& selected);
    void afterPress(QMouseEvent* event);
    void afterKey(QKeyEvent* event);
    bool handleViewportEvent(QAbstractItemView* view, QEvent* event);
    bool handleKeyEvent(QEvent* event);
    QPointF toScale(QPoint viewPos) const;
    void setHotRow(int row);
    int focusedRow() const;
    static QString capped(const QString& text);

    ListViewModel m_model;
    ListViewLook m_look;
    ListImageList m_small;
    ListImageList m_large;
    ListImageList m_header;
    ListReportView* m_report = nullptr;
    ListIconView* m_icons = nullptr;
    ListViewDelegate* m_delegate = nullptr;       // the report's
    ListViewDelegate* m_iconDelegate = nullptr;   // the icon view's (an editor belongs to one view)
    QItemSelectionModel* m_selection = nullptr;
    QPixmap m_background;
    QTimer* m_hoverTimer = nullptr;   // TrackSelect: a row the pointer rests on becomes selected

    bool m_initialized = false;
    bool m_raiseSubItemPrePaint = false;
    bool m_headerFixedWidth = false;
    bool m_gridLines = false;
    bool m_headerDragDrop = false;
    bool m_labelTips = false;
    bool m_oneClickActivate = false;
    bool m_trackSelect = false;
    bool m_scrollBarFlat = false;
    bool m_headerFlat = false;
    bool m_headerHide = false;
    bool m_labelEdit = false;
    bool m_multiSelect = false;
    int m_borderStyle = 0;
    int m_scaleMode = 3;

    bool m_hover = false;
    QPoint m_lastMouse{-1, -1};
    bool m_itemClickRaised = false;   // during one press or key: the selection already raised ItemClick
    bool m_editCommitted = false;
    int m_pendingEnsureVisible = -1;
};
