// Test fixture: a list view set up the way the log table sets its list up (report view, sunken
// border, grid lines, full-row selection, colours asked per cell, the table's four columns), with the
// helpers the list view's tests share to find and grab its cells.
#pragma once

#include "client/controls/ucListView.h"

#include <QAbstractItemView>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

struct LogTableList {
    ucListView lv;

    explicit LogTableList(bool shown = false)
    {
        lv.resize(700, 300);
        EXPECT_TRUE(lv.Initialize());
        lv.setViewMode(1);
        lv.setBorderStyle(2);
        lv.setGridLines(true);
        lv.setFullRowSelect(true);
        lv.setRaiseSubItemPrePaint(true);
        lv.ColumnAdd(0, "Archivo", 200);
        lv.ColumnAdd(1, "Tamaño", 80);
        lv.ColumnAdd(2, "Host", 150);
        lv.ColumnAdd(3, "Agente", 200);
        if (shown)
            show();
    }

    void show()
    {
        lv.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&lv));
    }

    QAbstractItemView* view() const { return lv.GetHWND(); }
    QRect cellRect(int item, int subItem) const { return view()->visualRect(view()->model()->index(item, subItem)); }
    // A point inside a cell away from its (short, left-aligned) text.
    QPoint blankOf(int item, int subItem) const
    {
        const QRect r = cellRect(item, subItem);
        return QPoint(r.right() - 6, r.center().y());
    }
    QColor blankPixel(const QImage& image, int item, int subItem) const { return image.pixelColor(blankOf(item, subItem)); }
    QImage grab() const { return view()->viewport()->grab().toImage(); }
};
