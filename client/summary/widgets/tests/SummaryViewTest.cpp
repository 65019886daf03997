// The tab on a small log: the figures it shows in Spanish, entries that ask for the table filtered by
// them, the tab following a growing log, the exports.
#include "client/log/LogIndex.h"
#include "client/summary/widgets/SummaryView.h"

#include <QAction>
#include <QDateTime>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Spins the event loop until `done` holds (generous: the machine may be busy); false if it never does.
template <typename Predicate>
bool waitFor(Predicate done, int timeoutMs = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(10);
    }
    return true;
}

// One line in the combined format. The time is made in UTC to agree with the fixed +0000, and CR
// LF ends the line.
QByteArray line(qint64 t, const char* host, const char* path, int status, qint64 bytes, const char* agent)
{
    const QDateTime time = QDateTime::fromSecsSinceEpoch(t, Qt::UTC);
    // The C locale keeps the month names English: 1760000000 gives 09/Oct/2025:08:53:20 even while
    // a test has Spanish as the default locale.
    return QByteArray(host) + " - - [" + QLocale(QLocale::C).toString(time, QStringLiteral("dd/MMM/yyyy:HH:mm:ss")).toLatin1()
        + " +0000] \"GET " + path + " HTTP/1.1\" " + QByteArray::number(status) + ' ' + QByteArray::number(bytes)
        + " \"https://ref.example/\" \"" + agent + "\"\r\n";
}

QByteArray sampleLog(int count, qint64 t0)
{
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += line(t0 + i, i % 4 ? "10.0.0.1" : "20.0.0.2", i % 5 ? "/index.html" : "/missing", i % 5 ? 200 : 404,
                     1000, i % 2 ? "Mozilla/5.0" : "Googlebot/2.1");
    return text;
}

// Reads top-level items in row order, so comparing the result checks the sorting as well as the
// texts.
QStringList column(QTreeWidget* list, int c)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(c);
    return out;
}

struct SpanishLocale {
    // Initialised before the constructor body runs, so it holds the earlier default. The default
    // locale is process-wide and would otherwise leak into later tests.
    QLocale before;
    SpanishLocale() { QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain)); }
    ~SpanishLocale() { QLocale::setDefault(before); }
};

} // namespace

TEST(SummaryView, ShowsTheFiguresAndClicksThroughToTheTable)
{
    // Set before the view exists and before the expected texts are made, so both format numbers
    // the same way.
    SpanishLocale spanish;
    LogIndex index;
    SummaryView view;
    view.resize(1100, 900);
    int flags = 0;
    // Made-up lookups: a host gives a country number, and the number gives the name and the flag.
    // Hosts beginning with 10. are country 1, and all others are country 2.
    view.setCountries([](QByteArrayView host) { return host.startsWith("10.") ? 1 : 2; },
                      [](int n) { return SummaryReport::Country{n, n == 1 ? "AD" : "BR", n == 1 ? "Andorra" : "Brasil"}; },
                      [&flags](int) { ++flags; QPixmap p(16, 11); p.fill(Qt::red); return p; });
    view.show();
    view.setLog(index, index.update(LogSnapshot::fromText(sampleLog(2000, 1760000000))), false);
    // Brings the figures up to date now, so the checks below need no wait.
    view.refresh();

    EXPECT_EQ(view.findChildren<QLabel*>().size() > 5, true);
    const auto labels = view.findChildren<QLabel*>();
    QStringList texts;
    for (QLabel* label : labels)
        texts << label->text();
    const QLocale es;
    EXPECT_TRUE(texts.contains(es.toString(2000))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("1,0"))) << texts.join('|').toStdString();     // one a second
    auto* classes = view.findChild<QTreeWidget*>(QStringLiteral("classes"));
    ASSERT_TRUE(classes);
    EXPECT_EQ(column(classes, 0), (QStringList{"2xx", "3xx", "4xx", "5xx"}));
    // Of 2000 lines the 400 whose index divides by 5 are 404 and the other 1600 are 200. Going
    // through the locale leaves the digit grouping to Qt.
    EXPECT_EQ(column(classes, 1), (QStringList{es.toString(1600), "0", "400", "0"}));
    EXPECT_EQ(column(classes, 2), (QStringList{"80,0 %", "0,0 %", "20,0 %", "0,0 %"}));
    auto* visitors = view.findChild<QTreeWidget*>(QStringLiteral("visitors"));
    EXPECT_EQ(column(visitors, 0), (QStringList{"10.0.0.1", "20.0.0.2"}));
    EXPECT_EQ(column(visitors, 1), (QStringList{"Andorra", "Brasil"}));
    EXPECT_EQ(column(visitors, 2), (QStringList{es.toString(1500), "500"}));
    EXPECT_GT(flags, 0);
    EXPECT_EQ(column(view.findChild<QTreeWidget*>(QStringLiteral("robots")), 0), QStringList{"Googlebot/2.1"});
    EXPECT_EQ(column(view.findChild<QTreeWidget*>(QStringLiteral("browsers")), 0), QStringList{"Mozilla/5.0"});
    EXPECT_EQ(column(view.findChild<QTreeWidget*>(QStringLiteral("countries")), 0), (QStringList{"Andorra", "Brasil"}));
    EXPECT_EQ(column(view.findChild<QTreeWidget*>(QStringLiteral("referrers")), 0), QStringList{"https://ref.example/"});

    // Each kind of entry asks for its own filter.
    QSignalSpy asked(&view, &SummaryView::filterRequested);
    // The rows rely on the order of the lists: row 2 of the classes is 4xx, and row 0 of the paths
    // is /index.html, with 1600 requests against 400.
    const struct {
        const char* list;
        int row;
        QString filter;
    } clicks[] = {
        {"classes", 2, QStringLiteral("estado:4xx")},
        {"paths", 0, QStringLiteral("/index.html")},
        {"paths4xx", 0, QStringLiteral("estado:4xx /missing")},
        {"visitors", 1, QStringLiteral("20.0.0.2")},
        {"robots", 0, QStringLiteral("Googlebot/2.1")},
    };
    for (const auto& c : clicks) {
        auto* list = view.findChild<QTreeWidget*>(QLatin1String(c.list));
        ASSERT_TRUE(list) << c.list;
        // The signal is emitted directly, so the test does not depend on where the row is drawn.
        emit list->itemClicked(list->topLevelItem(c.row), 0);
        ASSERT_FALSE(asked.isEmpty()) << c.list;
        // Taking the request out leaves the spy empty when a click asks once, so the next round
        // cannot pass on an old request.
        EXPECT_EQ(asked.takeLast().at(0).toString(), c.filter);
    }
    auto* referrers = view.findChild<QTreeWidget*>(QStringLiteral("referrers"));
    emit referrers->itemClicked(referrers->topLevelItem(0), 0);
    // A referrer is shown but asks for no filter. The check relies on the loop having emptied the
    // spy.
    EXPECT_TRUE(asked.isEmpty());

    // The tab follows the log as it grows and its front leaves; the figures follow on the next refresh.
    QByteArray text = sampleLog(2000, 1760000000);
    // Removes the first line with its CR LF. One line is then added a second after the last, so
    // the total stays at 2000.
    text.remove(0, text.indexOf("\r\n") + 2);
    text += line(1760002000, "30.0.0.3", "/new", 503, 5, "curl/8.0");
    view.setLog(index, index.update(LogSnapshot::fromText(text)), false);
    // No refresh is called here: the view has to update by itself. The sample holds no 5xx, so
    // /new can come only from the added line.
    ASSERT_TRUE(waitFor([&] { return column(view.findChild<QTreeWidget*>(QStringLiteral("paths5xx")), 0) == QStringList{"/new"}; }));
    EXPECT_EQ(view.report().requests, 2000);
    // The classes are indexed by the first digit of the status, so 5 counts the single 503.
    EXPECT_EQ(view.report().classes[5], 1);
}

TEST(SummaryView, ExportsTheFiguresAndTheCharts)
{
    LogIndex index;
    SummaryView view;
    view.setLog(index, index.update(LogSnapshot::fromText(sampleLog(300, 1760000000))), false);
    QTemporaryDir dir;
    // Answers the save dialog with the suggested name, so the files opened below also check those
    // suggestions.
    view.setAskSavePath([&dir](const QString&, const QString& suggested, const QString&) { return dir.filePath(suggested); });
    QStringList errors;
    view.setShowError([&errors](const QString&, const QString& text) { errors << text; });
    view.exportCsvAction()->trigger();
    view.exportPngAction()->trigger();
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    QFile csv(dir.filePath(QStringLiteral("resumen.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // 300 requests of 1000 bytes each make 300000. The CR LF on both sides makes this match a
    // whole record.
    EXPECT_TRUE(csv.readAll().contains("\r\ntotal,peticiones,300,100,300000,\r\n"));
    const QImage png(dir.filePath(QStringLiteral("resumen.png")));
    ASSERT_FALSE(png.isNull());
    EXPECT_GE(png.width(), 600);
    // The minute chart has bars: some pixels are its bar colour.
    bool barSeen = false;
    // Both loops test barSeen, so the search ends at the first matching pixel.
    for (int y = 0; y < png.height() && !barSeen; ++y)
        for (int x = 0; x < png.width() && !barSeen; ++x)
            barSeen = png.pixelColor(x, y) == QColor(0x1f, 0x5f, 0xa8);
    EXPECT_TRUE(barSeen);

    // A file that cannot be written says so and leaves nothing.
    EXPECT_FALSE(view.exportCsvTo(dir.filePath(QStringLiteral("missing/resumen.csv"))));
    EXPECT_FALSE(view.exportPngTo(dir.filePath(QStringLiteral("missing/resumen.png"))));
    // The list was empty after the good exports, so this means one message for each failure.
    EXPECT_EQ(errors.size(), 2);
}
