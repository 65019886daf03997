/*
 * Tests the diagram picture from single style rules up to whole busy logs. Most scenes are built
 * as log text, wrapped into Sources and drawn by DiagramRenderer; the result is compared pixel by
 * pixel with ReferenceDrawPic or examined through the renderer's drawn visitors, their extents and
 * entryAt. For live logs the test owns the LogIndex: it updates the index first, then hands the
 * matching snapshot to the sources and draws again with the same renderer. The later suites switch
 * on fitVisitors and compact, where some visitors may be left out and must be counted as hidden.
 */
#include "client/diagram/DiagramArtwork.h"
#include "client/log/DecodeLogLine.h"
#include "client/log/LogIndex.h"
#include "client/diagram/DiagramRenderer.h"
#include "client/diagram/DiagramStyle.h"
#include "client/colors/SystemColor.h"
#include "client/colors/TableColors.h"
#include "client/colors/modUserColor.h"
#include "client/diagram/tests/DiagramTestLogs.h"
#include "client/diagram/tests/ReferenceDrawPic.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>

using namespace diagram;

namespace {

// The pixels start undefined, so two pictures can be equal just when both drawings paint the
// entire area.
QImage blankImage(int w = 800, int h = 600)
{
    return QImage(w, h, QImage::Format_ARGB32_Premultiplied);
}

// Returns -1 for different sizes, so that a check against 0 fails for them as well. With the
// environment variable set, it also prints the first three differences and saves both pictures.
int differingPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                if (++n <= 3 && qEnvironmentVariableIsSet("HV_DIAGRAM_TEST_DEBUG"))
                    std::fprintf(stderr, "differs at %d,%d: %08x %08x\n", x, y, a.pixel(x, y), b.pixel(x, y));
            }
    if (n && qEnvironmentVariableIsSet("HV_DIAGRAM_TEST_DEBUG")) {
        a.save(QStringLiteral("/tmp/diff-a.png"));
        b.save(QStringLiteral("/tmp/diff-b.png"));
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (a.pixel(x, y) != b.pixel(x, y)) {
                    // Cuts 80 by 30 pixels around the first difference out of both pictures and
                    // stacks them with one red row between: 30 + 1 + 30 = 61 rows. Scaling to 640
                    // by 488 enlarges this eight times.
                    const QRect r(x - 40, y - 15, 80, 30);
                    QImage both(80, 61, QImage::Format_RGB32);
                    both.fill(Qt::red);
                    QPainter p(&both);
                    p.drawImage(0, 0, a.copy(r));
                    p.drawImage(0, 31, b.copy(r));
                    p.end();
                    both.scaled(640, 488).save(QStringLiteral("/tmp/diff-crop.png"));
                    // Ends the outer loop too; break alone would go on with the next row and
                    // overwrite the crop.
                    y = a.height();
                    break;
                }
    }
    return n;
}

// Compares without the alpha byte. A default area means the whole image; any other area is not
// clipped, so it must lie inside the image. QRect's right and bottom are inclusive, hence the <=
// in both loops.
int countColor(const QImage& image, QRgb color, const QRect& area = {})
{
    const QRect r = area.isNull() ? image.rect() : area;
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += (image.pixel(x, y) & 0xffffff) == (color & 0xffffff) ? 1 : 0;
    return n;
}

struct Drawn {
    QImage fast;
    QImage reference;
};

// The renderer comes from the caller, so that whatever it kept from earlier draws takes part in
// the comparison. Both pictures get the same sources and options.
Drawn drawBoth(DiagramRenderer& renderer, const Sources& sources, const Options& options, QSize size = {800, 600})
{
    Drawn d{blankImage(size.width(), size.height()), blankImage(size.width(), size.height())};
    renderer.draw(d.fast, sources, options);
    ReferenceDrawPic(d.reference, sources, options);
    return d;
}

// Geo data and flags are borrowed by address, so the TestGeoData must outlive the returned
// sources. Without it both pointers keep their defaults.
Sources sourcesFor(LogSnapshotPtr log, TestGeoData* geo = nullptr)
{
    Sources s;
    s.snapshot = std::move(log);
    s.serverPicture = serverPicture();
    if (geo) {
        s.geo = &geo->geo;
        s.flags = &geo->flags;
    }
    return s;
}

// The kept-data drawing (boxes kept as images) equals the reference one, which paints everything in
// place, for logs of many sizes, in both modes, with size labels, before and after turning and
// zooming (which reuse what was kept).
class CachedEqualsReference : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(CachedEqualsReference, PixelForPixel)
{
    const auto [visitors, mode] = GetParam();
    TestGeoData geo;
    const Sources sources = sourcesFor(generatedLog(visitors), &geo);
    // One renderer serves all four turns and font sizes; a new one per round would leave the reuse
    // of kept boxes untested.
    DiagramRenderer renderer;
    Options options;
    options.DiagramMode = mode;
    options.showBandWidth = true;
    for (const auto& [rotation, size] : {std::pair{0.0, 8.25}, std::pair{1.57, 12.5}, std::pair{-0.3, 4.0}, std::pair{2.2, 30.0}}) {
        options.DiagramRotation = rotation;
        options.fontSize = size;
        const Drawn d = drawBoth(renderer, sources, options);
        EXPECT_EQ(differingPixels(d.fast, d.reference), 0) << "rotation " << rotation << " size " << size;
    }
    // fitVisitors is not switched on here, so nobody may be missing, even with 1000 visitors on
    // 800 by 600.
    EXPECT_EQ(int(renderer.drawnVisitors().size()), visitors);
}

// Four log sizes in two modes make eight runs.
INSTANTIATE_TEST_SUITE_P(Logs, CachedEqualsReference,
                         ::testing::Combine(::testing::Values(1, 10, 200, 1000), ::testing::Values(0, 1)));

TEST(DiagramDraw, SameAddressTwiceIsOneEntryAndOnlyEightRequestsAreKept)
{
    QByteArray text = logLine("1.2.3.4", "/first", "10");
    text += "\r\n" + logLine("5.6.7.8", "/other", "10");
    for (int i = 2; i <= 9; ++i)
        text += "\r\n" + logLine("1.2.3.4", "/n" + QByteArray::number(i), "10");
    text += "\r\nnot a log line\r\n";
    DiagramRenderer renderer;
    QImage image = blankImage();
    renderer.draw(image, sourcesFor(LogSnapshot::fromText(text)), Options{});
    const LogIndex& index = renderer.index();
    ASSERT_EQ(renderer.drawnVisitors().size(), 2u);
    const LogIndex::Visitor& first = index.visitor(renderer.drawnVisitors()[0]);
    EXPECT_EQ(first.host, "1.2.3.4");
    EXPECT_EQ(first.requestCount, 9);
    ASSERT_EQ(first.firstRequests.size(), 8u);
    // firstRequests holds line numbers of the index, which lineOf turns into positions in the
    // present snapshot before the line is decoded.
    auto pathOf = [&index](qint64 line) { return DecodeLogLine(index.snapshot()->line(index.lineOf(line)))[FieldPath]; };
    EXPECT_EQ(pathOf(first.firstRequests.front()), "/first");
    EXPECT_EQ(pathOf(first.firstRequests.back()), "/n8");
    EXPECT_EQ(index.visitor(renderer.drawnVisitors()[1]).host, "5.6.7.8");
}

TEST(DiagramDraw, LogsBeyond32768LinesAreDrawn)
{
    // 40000 lines shared by three visitors, more than a signed 16-bit counter could hold.
    const auto log = generatedLog(3, 40000);
    ASSERT_GT(log->lineCount(), 32768);
    DiagramRenderer renderer;
    QImage image = blankImage();
    renderer.draw(image, sourcesFor(log), Options{});
    ASSERT_EQ(renderer.drawnVisitors().size(), 3u);
    qint64 requests = 0;
    for (qint32 id : renderer.drawnVisitors())
        requests += renderer.index().visitor(id).requestCount;
    // Summing the requests shows that the lines past this number were really assigned to visitors,
    // not merely loaded.
    EXPECT_GT(requests, 32768);
}

TEST(DiagramDraw, TotalBytesOfAVisitorSumItsNumericSizes)
{
    QByteArray text = logLine("1.2.3.4", "/a", "1000") + "\r\n" + logLine("1.2.3.4", "/b", "-") + "\r\n"
        + logLine("9.9.9.9", "/c", "5") + "\r\n" + logLine("1.2.3.4", "/d", "24");
    LogIndex index;
    index.update(LogSnapshot::fromText(text));
    // The sizes 1000 and 24 add up to 1024; the "-" between them adds nothing. The visitors come
    // in order of first appearance, so the second is 9.9.9.9.
    EXPECT_EQ(index.visitor(index.shownVisitors()[0]).byteTotal, 1024.0);
    EXPECT_EQ(index.visitor(index.shownVisitors()[1]).byteTotal, 5.0);
}

// A log that grows (and loses its oldest lines) is drawn from the extended index exactly as a
// rebuild from the same text and as the reference drawing, visitors coming, going and coming back.
TEST(DiagramDraw, AppendedLinesDrawLikeARebuild)
{
    TestGeoData geo;
    const QByteArray stream = generatedLogText(40, 900) + "\r\n";
    LogIndex index;
    DiagramRenderer following;
    Options options;
    options.DiagramMode = 1;
    options.showBandWidth = true;
    const qsizetype cap = 30000;
    // Slides a window of at most 30000 bytes over the stream. The window ending at 27001 still
    // begins at 0, the one ending at 34002 begins at 4002 and has lost its oldest lines. The ends
    // do not follow line breaks, so a snapshot may begin or stop in the middle of a line.
    for (qsizetype end = 20000; end <= stream.size(); end += 7001) {
        const qsizetype begin = std::max<qsizetype>(0, end - cap);
        const auto snapshot = LogSnapshot::fromText(stream.mid(begin, end - begin));
        index.update(snapshot);
        Sources sources = sourcesFor(snapshot, &geo);
        // The renderer follows the index kept across the rounds; the fresh one below gets no index
        // with its sources and so has nothing to extend.
        sources.index = &index;
        QImage followed = blankImage();
        following.draw(followed, sources, options);
        DiagramRenderer fresh;
        const Drawn d = drawBoth(fresh, sourcesFor(snapshot, &geo), options);
        // Two comparisons tell the causes apart: a difference from the fresh drawing points to the
        // extended index or kept boxes, one from the reference alone to the drawing itself.
        EXPECT_EQ(differingPixels(followed, d.fast), 0) << "end " << end;
        EXPECT_EQ(differingPixels(followed, d.reference), 0) << "end " << end;
    }
}

// A visitor that left takes its box along: the newcomer given its id is drawn with its own texts.
TEST(DiagramDraw, ANewcomerOnTheIdOfAVisitorThatLeftHasItsOwnBox)
{
    LogIndex index;
    DiagramRenderer renderer;
    QImage image = blankImage();
    const auto drawLog = [&](const QByteArray& text) {
        const auto snapshot = LogSnapshot::fromText(text);
        index.update(snapshot);
        Sources sources = sourcesFor(snapshot);
        sources.index = &index;
        renderer.draw(image, sources, Options{});
    };
    drawLog(logLine("1.1.1.1", "/old", "10") + "\r\n" + logLine("2.2.2.2", "/stays", "10"));
    // The id is noted while its owner is still in the log. The check below makes sure that a box
    // with /old was really made, since otherwise no stale box could turn up later.
    const qint32 gone = index.visitorOf(0);
    ASSERT_EQ(renderer.shownPaths(gone), QStringList{QStringLiteral("/old")});
    drawLog(logLine("2.2.2.2", "/stays", "10"));
    drawLog(logLine("2.2.2.2", "/stays", "10") + "\r\n" + logLine("3.3.3.3", "/new", "10"));
    ASSERT_EQ(index.visitorOf(1), gone) << "the id is given again";
    EXPECT_EQ(index.visitor(gone).host, "3.3.3.3");
    EXPECT_EQ(renderer.shownPaths(gone), QStringList{QStringLiteral("/new")});
}

TEST(DiagramStyleRules, PathsAreCutAfterFortyCharacters)
{
    const QString forty(40, QLatin1Char('p'));
    EXPECT_EQ(shownPath(forty), forty);
    // 41 characters become 37 plus three dots, which is 40 again; exactly 40 stay as they are.
    EXPECT_EQ(shownPath(forty + QLatin1Char('x')), QString(37, QLatin1Char('p')) + QLatin1String("..."));
}

TEST(DiagramStyleRules, SizeLabelColours)
{
    // Colours are 0x00BBGGRR, so 0x0A58CF is red 207, green 88, blue 10, the value searched for in
    // the picture further down. The unit decides, and it takes a real label: "kb" alone gives 0,
    // like "-" and the empty text.
    const struct {
        const char* text;
        quint32 color;
    } cases[] = {{"512 bytes", 0x00E100}, {"12 KB", 0x008A00}, {"3.20 MB", 0x0A58CF}, {"1.50 GB", 0}, {"-", 0}, {"", 0},
                 {"kb", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(sizeLabelColor(QString::fromLatin1(c.text)), c.color) << c.text;
}

TEST(DiagramStyleRules, ConnectionLinesStopAtTheBoxEdge)
{
    const QRectF box(QPointF(100, 50), QPointF(200, 90));
    const QPointF to(150, 70);
    // In the slanted case the line falls one pixel for every two to the right. At the left side, x
    // 100, it is at y 45 and still above the box, so it enters through the top: y 50 is reached at
    // x 110.
    const struct {
        QPointF from;
        QPointF end;
    } cases[] = {
        {{0, 70}, {100, 70}},      // from the left: the left side
        {{150, 400}, {150, 90}},   // from below: the bottom
        {{350, 70}, {200, 70}},    // from the right
        {{50, 20}, {110, 50}},     // slanted, past the corner: the top
        {{150, 60}, to},           // starting inside: the whole line
    };
    for (const auto& c : cases) {
        const QPointF end = lineEndAtBox(c.from, to, box);
        EXPECT_NEAR(end.x(), c.end.x(), 1e-9) << c.from.x() << "," << c.from.y();
        EXPECT_NEAR(end.y(), c.end.y(), 1e-9) << c.from.x() << "," << c.from.y();
    }
}

TEST(DiagramStyleRules, BlendAndLineWidthsAndMaximum)
{
    EXPECT_EQ(BlendColor(0x000000, 0xFFFFFF, 180), 0x4B4B4Bu);   // 75/255 of white
    EXPECT_EQ(BlendColor(0x4B4B4B, 0xFFFFFF, 180), 0x808080u);   // 52.94 + 75
    EXPECT_EQ(BlendColor(0x0000FF, 0x00FF00, 255), 0x0000FFu);
    // Halves go to the even neighbour: 2.5 goes down to 2 but 3.5 up to 4.
    EXPECT_EQ(roundHalfEven(2.5), 2);
    EXPECT_EQ(roundHalfEven(3.5), 4);
    EXPECT_EQ(roundHalfEven(-2.5), -2);
    // Probes both edges of the middle width: 8 and 20 give 2, while 7.5 gives 1 and 20.5 gives 3.
    const std::pair<double, int> widths[] = {{7.5, 1}, {8, 2}, {20, 2}, {20.5, 3}, {4, 1}, {36, 3}};
    for (const auto& [size, width] : widths)
        EXPECT_EQ(connectionLineWidth(size), width) << size;
    // The maximum starts from 0, so an empty list and one with just negative numbers both give 0.
    EXPECT_EQ(ArrayMax({}), 0);
    EXPECT_EQ(ArrayMax({-3, -1}), 0);
    EXPECT_EQ(ArrayMax({2, 7.5, 3}), 7.5);
}

TEST(DiagramDraw, OneVisitorSitsOnTheRightAndTheServerInTheMiddle)
{
    DiagramRenderer renderer;
    QImage image = blankImage();
    renderer.draw(image, sourcesFor(LogSnapshot::fromText(logLine("1.2.3.4", "/", "1"))), Options{});
    // The box is hit right of the middle, at the ring's height; nothing is on the left.
    int right = 0;
    int left = 0;
    // Tests every second pixel in both directions, so one hit stands for about four pixels.
    // entryAt answers with a position in drawnVisitors, and 0 is the single visitor here.
    for (int y = 0; y < 600; y += 2)
        for (int x = 0; x < 800; x += 2)
            (x < 400 ? left : right) += renderer.entryAt(QPoint(x, y)) == 0 ? 1 : 0;
    EXPECT_GT(right, 100);
    EXPECT_EQ(left, 0);
    // The server box is filled with the tool-tip background.
    EXPECT_GT(countColor(image, toQColor(kColorInfoBackground).rgb(), QRect(360, 260, 80, 80)), 500);
}

TEST(DiagramDraw, SizeLabelsShowTheirColoursOnlyWhenAskedFor)
{
    QByteArray text;
    // These become labels in bytes, KB (12288 is 12 * 1024), MB (3355443 is about 3.2 * 1048576)
    // and GB (1.5 * 1073741824). The first three have colours of their own; GB and "-" are black
    // and are not searched for.
    const char* sizes[] = {"512", "12288", "3355443", "1610612736", "-"};
    for (const char* s : sizes)
        text += (text.isEmpty() ? "" : "\r\n") + logLine("1.2.3.4", "/x", s);
    const Sources sources = sourcesFor(LogSnapshot::fromText(text));
    DiagramRenderer renderer;
    Options options;
    QImage plain = blankImage();
    renderer.draw(plain, sources, options);
    options.showBandWidth = true;
    QImage labelled = blankImage();
    renderer.draw(labelled, sources, options);
    // The count of 0 in the plain picture shows that nothing else uses these colours, which makes
    // the count in the labelled one meaningful.
    for (QRgb color : {qRgb(0, 225, 0), qRgb(0, 138, 0), qRgb(207, 88, 10)}) {
        EXPECT_EQ(countColor(plain, color), 0);
        EXPECT_GT(countColor(labelled, color), 20);
    }
}

TEST(DiagramDraw, ARefusedAddressAfterAFlaggedOneShowsNoFlag)
{
    TestGeoData geo;
    // The order matters: the address without a country comes second, so a flag carried over from
    // the visitor before would show in its box.
    const QByteArray text = logLine("203.0.113.9", "/", "1") + "\r\n" + logLine("not.an.address", "/", "1");
    DiagramRenderer renderer;
    Options options;
    options.DiagramMode = 1;
    QImage image = blankImage();
    const Sources sources = sourcesFor(LogSnapshot::fromText(text), &geo);
    renderer.draw(image, sources, options);
    const int blue = countColor(image, qRgb(0, 0, 255));
    EXPECT_GT(blue, 10);                                                   // the first visitor's flag
    // Two visitors sit opposite each other, the first on the right, so blue in the left half could
    // come just from the second one.
    EXPECT_EQ(countColor(image, qRgb(0, 0, 255), QRect(0, 0, 400, 600)), 0);   // none on the left
    // In the simple mode, and with the data missing, nobody has a flag.
    options.DiagramMode = 0;
    renderer.draw(image, sources, options);
    EXPECT_EQ(countColor(image, qRgb(0, 0, 255)), 0);
    // The sources point to this same geo object, so the new path reaches the next draw without
    // building them again.
    geo.geo.setDataPath(geo.dir.path() + QLatin1String("/missing/"));
    options.DiagramMode = 1;
    QImage missing = blankImage();
    renderer.draw(missing, sources, options);
    options.DiagramMode = 0;
    QImage simple = blankImage();
    renderer.draw(simple, sources, options);
    // Without country data the mode with flags must fall back to exactly the simple picture, not
    // leave gaps where flags would be.
    EXPECT_EQ(differingPixels(missing, simple), 0);
}

TEST(DiagramDraw, ManyVisitorsWrapAroundThePalette)
{
    // Visitor numbers far beyond the 512 palette colours draw like the reference drawing, without fault.
    const Sources sources = sourcesFor(generatedLog(1100));
    DiagramRenderer renderer;
    const Drawn d = drawBoth(renderer, sources, Options{}, {400, 300});
    EXPECT_EQ(differingPixels(d.fast, d.reference), 0);
}

// The address takes the table's text colour for its box colour (white on dark boxes, black on light
// ones), and the bold address stays inside its box even at the largest font size.
TEST(DiagramDraw, AddressTextIsReadableAndInsideItsBox)
{
    DiagramRenderer renderer;
    QImage image = blankImage(1200, 900);
    renderer.draw(image, sourcesFor(generatedLog(16)), Options{});
    const QRgb dark = toQColor(ResolveColor(kColorButtonText)).rgb();
    const QRgb light = toQColor(ResolveColor(kColorHighlightText)).rgb();
    // With equal colours the counts of right and wrong pixels below would mean nothing.
    ASSERT_NE(dark, light);
    const int w = image.width();
    const int h = image.height();
    std::vector<int> owner(static_cast<std::size_t>(w * h));
    // Notes for each pixel which entry lies there, negative for none, at y * w + x. The pixel
    // check can then look at neighbours without asking the renderer again.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            owner[std::size_t(y * w + x)] = renderer.entryAt(QPoint(x, y));
    const int n = int(renderer.drawnVisitors().size());
    std::vector<int> expected(static_cast<std::size_t>(n), 0);
    std::vector<int> wrong(static_cast<std::size_t>(n), 0);
    std::vector<bool> onDark(static_cast<std::size_t>(n), false);
    for (int i = 0; i < n; ++i) {
        const LogIndex::Visitor& visitor = renderer.index().visitor(renderer.drawnVisitors()[std::size_t(i)]);
        // Takes the visitor's own colour number when it has one, otherwise the number found for
        // its host, and derives the text colour that the box should carry.
        const qint32 number = visitor.color >= 0 ? visitor.color : modUserColor::GetUserIndex(1, visitor.host);
        onDark[std::size_t(i)] = TextColorOn(modUserColor::UserColorSum(number)) == kColorHighlightText;
    }
    // Inside the rounded corners (the background shows there).
    for (int y = 3; y < h - 3; ++y)
        for (int x = 3; x < w - 3; ++x) {
            const int i = owner[std::size_t(y * w + x)];
            // Counts a pixel just when the ones three up and left and three down and right belong
            // to the same box. This leaves out the rim, where outline and background would be
            // mistaken for text.
            if (i < 0 || owner[std::size_t((y - 3) * w + x - 3)] != i || owner[std::size_t((y + 3) * w + x + 3)] != i)
                continue;
            const QRgb pixel = image.pixel(x, y) & 0xffffff;
            const bool dk = onDark[std::size_t(i)];
            // On a dark box the light colour is expected and the dark one is wrong; on a light box
            // the other way round.
            expected[std::size_t(i)] += pixel == ((dk ? light : dark) & 0xffffff) ? 1 : 0;
            wrong[std::size_t(i)] += pixel == ((dk ? dark : light) & 0xffffff) ? 1 : 0;
        }
    int darkBoxes = 0;
    int lightBoxes = 0;
    for (int i = 0; i < n; ++i) {
        (onDark[std::size_t(i)] ? darkBoxes : lightBoxes) += 1;
        EXPECT_GT(expected[std::size_t(i)], 10) << i;
        EXPECT_EQ(wrong[std::size_t(i)], 0) << i;
    }
    // Both kinds of box must occur among the 16 visitors, or one of the two text colours would go
    // unchecked.
    EXPECT_GT(darkBoxes, 0);
    EXPECT_GT(lightBoxes, 0);

    // One wide address (on the left): nothing of its text right of its box, on the box's rows.
    for (double size : {8.25, 20.0, 36.0}) {
        DiagramRenderer one;
        QImage wide = blankImage(1600, 700);
        Options options;
        options.fontSize = size;
        // Half a turn moves the single visitor from the right to the left, where free background
        // lies between its box and the server.
        options.DiagramRotation = kPi;
        one.draw(wide, sourcesFor(LogSnapshot::fromText(logLine("255.255.255.255", "/", "1"))), options);
        // The bounds start reversed, so the first hit sets them all; with no hit, bottom stays -1
        // and the assertion below stops the test. The search covers the left half of the picture.
        int top = wide.height();
        int bottom = -1;
        int right = -1;
        for (int y = 0; y < wide.height(); ++y)
            for (int x = 0; x < wide.width() / 2; ++x)
                if (one.entryAt(QPoint(x, y)) == 0) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                    right = std::max(right, x);
                }
        ASSERT_GE(bottom, top) << size;
        ASSERT_LT(right + 60, wide.width()) << size;
        // Looks at the 60 columns right of the box on its rows, where any text colour would be an
        // overflow. The next check wants text in the last 20 columns inside, since a text ending
        // far from the edge would prove nothing.
        EXPECT_EQ(countColor(wide, dark, QRect(QPoint(right + 1, top), QPoint(right + 60, bottom))), 0) << size;
        EXPECT_GT(countColor(wide, dark, QRect(QPoint(right - 20, top), QPoint(right, bottom))), 0) << size;
    }
}

TEST(DiagramDraw, EmptyLogShowsTheServerAlone)
{
    DiagramRenderer renderer;
    const Drawn d = drawBoth(renderer, sourcesFor(LogSnapshot::empty()), Options{});
    // With no visitors the server must still be drawn, and the same way as in the reference.
    EXPECT_EQ(differingPixels(d.fast, d.reference), 0);
    EXPECT_TRUE(renderer.drawnVisitors().empty());
}

} // namespace

namespace {

// The base options of the suites below: visitors without room are left out and counted instead of
// being drawn over others.
Options fitting(int mode = 0, bool bandwidth = false)
{
    Options options;
    options.fitVisitors = true;
    options.DiagramMode = mode;
    options.showBandWidth = bandwidth;
    return options;
}

// Compares each pair once. Rectangles that merely touch along an edge do not count as overlapping.
int overlappingPairs(const std::vector<QRectF>& extents)
{
    int n = 0;
    for (std::size_t i = 0; i < extents.size(); ++i)
        for (std::size_t j = i + 1; j < extents.size(); ++j)
            n += extents[i].intersects(extents[j]) ? 1 : 0;
    return n;
}

// drawnVisitors and drawnExtents run in parallel, entry by entry. Keying by id lets two draws be
// compared even when a visitor's position in the list has changed.
std::map<qint32, QRectF> extentsById(const DiagramRenderer& renderer)
{
    std::map<qint32, QRectF> out;
    for (std::size_t i = 0; i < renderer.drawnVisitors().size(); ++i)
        out[renderer.drawnVisitors()[i]] = renderer.drawnExtents()[i];
    return out;
}

} // namespace

// Where everyone fits, showing only what fits is the picture as it always was.
TEST(DiagramFit, WhenAllFitThePictureIsTheReferenceDrawing)
{
    TestGeoData geo;
    for (int visitors : {1, 2, 3}) {
        for (int mode : {0, 1}) {
            const Sources sources = sourcesFor(generatedLog(visitors), &geo);
            DiagramRenderer renderer;
            Options options = fitting(mode, true);
            options.DiagramRotation = 0.3;
            const Drawn d = drawBoth(renderer, sources, options);
            // Establishes that everybody fits, the condition under which the picture must equal
            // the reference drawing.
            EXPECT_EQ(renderer.hiddenVisitors(), 0) << visitors;
            EXPECT_EQ(int(renderer.drawnVisitors().size()), visitors);
            EXPECT_EQ(differingPixels(d.fast, d.reference), 0) << visitors << " visitors, mode " << mode;
        }
    }
}

// However many visitors, no two drawn parts overlap, at any size and turn; the rest are counted.
TEST(DiagramFit, NoOverlapsAtAnyVisitorCount)
{
    TestGeoData geo;
    for (const QSize size : {QSize(960, 540), QSize(400, 300)}) {
        for (int visitors : {10, 40, 200, 675}) {
            const Sources sources = sourcesFor(generatedLog(visitors), &geo);
            DiagramRenderer renderer;
            Options options = fitting(1, true);
            QImage image = blankImage(size.width(), size.height());
            for (double rotation : {0.0, 0.7, 2.9}) {
                options.DiagramRotation = rotation;
                renderer.draw(image, sources, options);
                EXPECT_EQ(overlappingPairs(renderer.drawnExtents()), 0)
                    << visitors << " visitors in " << size.width() << "x" << size.height() << " at " << rotation;
                // Whoever is not drawn must be counted, so that nobody disappears unnoticed.
                EXPECT_EQ(int(renderer.drawnVisitors().size()) + renderer.hiddenVisitors(), visitors);
                // An empty picture would pass the overlap check too, so at least one visitor is
                // required.
                EXPECT_GE(renderer.drawnVisitors().size(), 1u);
            }
        }
    }
}

// When not everybody fits, everything drawn for a shown visitor stays inside the picture at every
// turn, the ring's right end and bottom too, before and after a live update.
TEST(DiagramFit, ShownPartsStayInsideThePicture)
{
    TestGeoData geo;
    for (const QSize size : {QSize(960, 540), QSize(400, 300), QSize(1600, 500)}) {
        for (int visitors : {40, 675}) {
            const QByteArray text = generatedLogText(visitors);
            LogIndex index;
            index.update(LogSnapshot::fromText(text));
            Sources sources = sourcesFor(index.snapshot(), &geo);
            sources.index = &index;
            DiagramRenderer renderer;
            Options options = fitting(1, true);
            QImage image = blankImage(size.width(), size.height());
            const QRectF picture(0, 0, size.width(), size.height());
            for (int update = 0; update < 2; ++update) {
                // The quarter turns carry boxes to the very top, bottom, left and right of the
                // ring, where they come closest to the edges; the others test places between.
                for (double rotation : {0.0, 0.7, kPi / 2, kPi, 3 * kPi / 2, 5.5}) {
                    options.DiagramRotation = rotation;
                    renderer.draw(image, sources, options);
                    // Staying inside is asked for when somebody is left out, so the log must be
                    // too big for the picture.
                    ASSERT_GT(renderer.hiddenVisitors(), 0);
                    for (const QRectF& extent : renderer.drawnExtents())
                        EXPECT_TRUE(picture.contains(extent))
                            << visitors << " visitors in " << size.width() << "x" << size.height() << " at "
                            << rotation << ": " << extent.left() << "," << extent.top() << " " << extent.right() << ","
                            << extent.bottom();
                }
                // Prepares the second pass with one more visitor, whose long path makes a wide
                // part. The line is added to the unchanged text, so the log does not grow further
                // after that pass.
                index.update(LogSnapshot::fromText(text + "\r\n" + logLine("192.0.2.77", "/new/and/a/longer/path", "100")));
                sources.snapshot = index.snapshot();
            }
        }
    }
}

TEST(DiagramFit, BusyLogShowsTheMostRecentAndSaysHowManyMore)
{
    const auto log = generatedLog(675);
    DiagramRenderer renderer;
    QImage image = blankImage(960, 540);
    renderer.draw(image, sourcesFor(log), fitting());
    const int hidden = renderer.hiddenVisitors();
    ASSERT_GT(hidden, 0);
    EXPECT_EQ(overlappingPairs(renderer.drawnExtents()), 0);
    // The drawn ones are those whose last line is latest.
    const LogIndex& index = renderer.index();
    std::vector<qint32> recent;
    // Walks back from the last line and takes each visitor at its first sighting, until there are
    // as many as were drawn. That gives the visitors with the latest last lines.
    for (qsizetype line = index.lineCount() - 1; line >= 0 && recent.size() < renderer.drawnVisitors().size(); --line)
        if (std::find(recent.begin(), recent.end(), index.visitorOf(line)) == recent.end())
            recent.push_back(index.visitorOf(line));
    std::vector<qint32> drawn = renderer.drawnVisitors();
    // Sorted because the test asks who is drawn, not in which order.
    std::sort(drawn.begin(), drawn.end());
    std::sort(recent.begin(), recent.end());
    EXPECT_EQ(drawn, recent);
    // The note is written in the bottom left corner.
    EXPECT_EQ(hiddenVisitorsNote(hidden), QStringLiteral("y %1 visitantes más · la pestaña «Tabla» los muestra todos").arg(hidden));
    // A single hidden visitor needs the singular form of the sentence.
    EXPECT_EQ(hiddenVisitorsNote(1), QStringLiteral("y 1 visitante más · la pestaña «Tabla» los muestra todos"));
    // Counts the pixels in the bottom left 200 by 30 that differ from the window background. With
    // everybody shown there must be none, which also proves that no box reaches into this corner.
    auto inked = [](const QImage& picture) {
        const QRgb background = toQColor(kColorWindow).rgb();
        const QRect corner(0, picture.height() - 30, 200, 30);
        return corner.width() * corner.height() - countColor(picture, background, corner);
    };
    EXPECT_GT(inked(image), 100);
    QImage few = blankImage(960, 540);
    DiagramRenderer().draw(few, sourcesFor(generatedLog(2)), fitting());
    EXPECT_EQ(inked(few), 0);
}

// A live log: an update that brings one new visitor moves nobody, whether the ring is full or not.
TEST(DiagramFit, ANewVisitorMovesNobody)
{
    // Two visitors leave room on the ring, so the newcomer is simply added; with 675 it has to
    // take its place among those already shown.
    for (int visitors : {2, 675}) {
        const QByteArray text = generatedLogText(visitors);
        LogIndex index;
        index.update(LogSnapshot::fromText(text));
        Sources sources = sourcesFor(index.snapshot());
        sources.index = &index;
        DiagramRenderer renderer;
        QImage image = blankImage(960, 540);
        renderer.draw(image, sources, fitting());
        const auto before = extentsById(renderer);

        index.update(LogSnapshot::fromText(text + "\r\n" + logLine("192.0.2.77", "/new", "100")));
        // The snapshot must be the one the index was just updated with, because visitor ids and
        // line positions refer to it.
        sources.snapshot = index.snapshot();
        renderer.draw(image, sources, fitting());
        const auto after = extentsById(renderer);
        int moved = 0;
        // Compares just visitors present in both pictures. One who had to make way for the
        // newcomer has not moved, and exact equality of the extents is demanded of the rest.
        for (const auto& [id, extent] : after)
            moved += before.count(id) && before.at(id) != extent ? 1 : 0;
        EXPECT_EQ(moved, 0) << visitors;
        // The added line is the last one, so its visitor is the newcomer, whatever id it received.
        const qint32 newcomer = index.visitorOf(index.lineCount() - 1);
        EXPECT_EQ(after.count(newcomer), 1u) << "the newest visitor is shown";
        EXPECT_EQ(overlappingPairs(renderer.drawnExtents()), 0);
    }
}

namespace {

// The fitting options with size labels, plus permission to change to small boxes; whether that
// happens depends on how crowded the picture is.
Options compact(int mode = 1)
{
    Options options = fitting(mode, true);
    options.compact = true;
    return options;
}

} // namespace

// A busy site: small boxes (address and flag) on rings around the server, many more than with their
// requests, none overlapping another, the server or the note, all inside the picture at any turn and
// at the drawing's own font size; the visitor under the pointer is drawn whole and stays inside too.
TEST(DiagramCompact, BusySiteShowsManyVisitorsWithoutOverlapsAndInsideThePicture)
{
    TestGeoData geo;
    // A picture size with the least number of visitors that must find room in it.
    struct Case {
        QSize size;
        int atLeast;
    };
    for (const Case c : {Case{QSize(960, 540), 40}, Case{QSize(1280, 800), 80}, Case{QSize(400, 300), 3}}) {
        const Sources sources = sourcesFor(generatedLog(700), &geo);
        DiagramRenderer renderer;
        Options options = compact();
        QImage image = blankImage(c.size.width(), c.size.height());
        const QRectF picture(0, 0, c.size.width(), c.size.height());
        // A square of 58 pixels around the centre, where the server sits; at 960 by 540 it runs
        // from (451, 241) to (509, 299).
        const QRectF server(c.size.width() / 2.0 - 29, c.size.height() / 2.0 - 29, 58, 58);
        for (double rotation : {0.0, 0.7, 2.9}) {
            options.DiagramRotation = rotation;
            // Nobody is expanded. This has to be set again in each round, because the end of the
            // previous one left a visitor chosen.
            options.expanded = -1;
            renderer.draw(image, sources, options);
            const std::string where = std::to_string(c.size.width()) + "x" + std::to_string(c.size.height()) + " at "
                + std::to_string(rotation);
            ASSERT_TRUE(renderer.drewCompact()) << where;
            EXPECT_GE(int(renderer.drawnVisitors().size()), c.atLeast) << where;
            EXPECT_EQ(int(renderer.drawnVisitors().size()) + renderer.hiddenVisitors(), 700) << where;
            EXPECT_EQ(overlappingPairs(renderer.drawnExtents()), 0) << where;
            for (const QRectF& extent : renderer.drawnExtents()) {
                EXPECT_TRUE(picture.contains(extent)) << where;
                EXPECT_FALSE(extent.intersects(server)) << where;
                EXPECT_GE(extent.height(), renderer.drawnExtents().front().height()) << "one row height for all";
            }
            // The one at the far right end (where its requests would reach out) chosen: drawn whole.
            std::size_t right = 0;
            // Finds the box whose right edge reaches furthest, the hardest one to enlarge without
            // leaving the picture.
            for (std::size_t i = 0; i < renderer.drawnExtents().size(); ++i)
                if (renderer.drawnExtents()[i].right() > renderer.drawnExtents()[right].right())
                    right = i;
            const qint32 chosen = renderer.drawnVisitors()[right];
            const QRectF small = renderer.drawnExtents()[right];
            options.expanded = chosen;
            renderer.draw(image, sources, options);
            // Position `right` can be used again just because expanding keeps the list of visitors
            // and its order; this is checked before the extent is read.
            ASSERT_EQ(renderer.drawnVisitors()[right], chosen) << where << ": nobody came or went";
            const QRectF whole = renderer.drawnExtents()[right];
            EXPECT_TRUE(picture.contains(whole)) << where;
            // More than three times as high as the small box, so the requests must have been drawn
            // and not just a slightly larger address.
            EXPECT_GT(whole.height(), 3 * small.height()) << where;
            EXPECT_FALSE(renderer.shownPaths(chosen).isEmpty());
        }
    }
}

// Few visitors that all fit with their requests: the classic picture, not the small boxes; a busy log
// that grows by a line moves none of the boxes that stay.
TEST(DiagramCompact, OnlyWhenCrowdedAndBoxesKeepTheirPlaces)
{
    TestGeoData geo;
    DiagramRenderer few;
    QImage image = blankImage(960, 540);
    few.draw(image, sourcesFor(generatedLog(3), &geo), compact());
    // compact allows the small boxes but does not force them: three visitors fit with their
    // requests, so the ordinary picture is kept.
    EXPECT_FALSE(few.drewCompact());
    EXPECT_EQ(few.drawnVisitors().size(), 3u);

    const QByteArray text = generatedLogText(700);
    LogIndex index;
    index.update(LogSnapshot::fromText(text));
    Sources sources = sourcesFor(index.snapshot(), &geo);
    sources.index = &index;
    DiagramRenderer renderer;
    renderer.draw(image, sources, compact());
    const auto before = extentsById(renderer);
    // The same renderer draws before and after this update, so it can hold on to the places it
    // gave out in the first picture.
    index.update(LogSnapshot::fromText(text + "\r\n" + logLine("192.0.2.77", "/new", "100")));
    sources.snapshot = index.snapshot();
    renderer.draw(image, sources, compact());
    const auto after = extentsById(renderer);
    int moved = 0;
    // Boxes are matched by visitor id; those that came or went with the update do not count as
    // moved.
    for (const auto& [id, extent] : after)
        moved += before.count(id) && before.at(id) != extent ? 1 : 0;
    EXPECT_EQ(moved, 0);
    EXPECT_EQ(after.count(index.visitorOf(index.lineCount() - 1)), 1u) << "the newest visitor is shown";
    EXPECT_EQ(overlappingPairs(renderer.drawnExtents()), 0);
}
