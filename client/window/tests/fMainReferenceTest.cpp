// The user reference describes the window as it is: every menu entry, every button of the connection
// panel, every tab and every command-line option is named in it.
#include "WindowTestSupport.h"

#include "client/controls/ctlTabs.h"
#include "client/window/ConnectionPanel.h"

#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

namespace {

QString referenceText()
{
    QFile f(QStringLiteral(HV_REFERENCE_SOURCE));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The caption as a reader finds it in the text: without accelerator marks and trailing dots.
QString caption(QString text)
{
    text.remove(QLatin1Char('&'));
    while (text.endsWith(QLatin1Char('.')) || text.endsWith(QChar(0x2026)))
        text.chop(1);
    return text.trimmed();
}

void collect(const QMenu* menu, QStringList& out)
{
    for (const QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        if (action->menu())
            collect(action->menu(), out);
        out << caption(action->text());
    }
}

TEST_F(WindowTest, TheReferenceNamesEveryMenuEntryButtonTabAndOption)
{
    writeSettings();
    const QString reference = referenceText();
    ASSERT_FALSE(reference.isEmpty()) << HV_REFERENCE_SOURCE;
    auto w = start();
    QStringList names;
    for (const QAction* top : w->menuBar()->actions()) {
        names << caption(top->text());
        if (top->menu())
            collect(top->menu(), names);
    }
    for (const QPushButton* button : w->Frame1->findChildren<QPushButton*>())
        names << caption(button->text());
    for (int tab = 1; tab <= w->tabs->tabs(); ++tab)
        names << w->tabs->Caption(tab);
    names << QStringLiteral("-i") << QStringLiteral("-c");
    ASSERT_GT(names.size(), 20);
    for (const QString& name : names)
        EXPECT_TRUE(reference.contains(name)) << "the reference does not name \"" << name.toStdString() << "\"";
}

} // namespace
