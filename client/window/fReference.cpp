/*
 * Builds a non-modal text window with a search row, fills it from a file and steps through
 * matches. The text widget's own cursor is the only search position: each hit moves it, so the
 * next call continues from there. Enter in the field and "Siguiente" both run findNext on the
 * field's current text.
 */
#include "client/window/fReference.h"

#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

fReference::fReference(QWidget* parent)
    : QDialog(parent)
    , m_text(new QPlainTextEdit(this))
    , m_find(new QLineEdit(this))
    , m_notFound(new QLabel(this))
{
    setWindowTitle(QStringLiteral("Referencia de uso"));
    setModal(false);
    m_text->setObjectName(QStringLiteral("referenceText"));
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_find->setObjectName(QStringLiteral("referenceFind"));
    m_find->setClearButtonEnabled(true);
    m_find->setPlaceholderText(QStringLiteral("texto a buscar"));
    auto* findLabel = new QLabel(QStringLiteral("&Buscar:"), this);
    findLabel->setBuddy(m_find);
    auto* next = new QPushButton(QStringLiteral("Siguiente"), this);
    auto* close = new QPushButton(QStringLiteral("Cerrar"), this);
    connect(m_find, &QLineEdit::returnPressed, this, [this] { findNext(m_find->text()); });
    connect(next, &QPushButton::clicked, this, [this] { findNext(m_find->text()); });
    connect(close, &QPushButton::clicked, this, &QDialog::close);

    auto* findRow = new QHBoxLayout;
    findRow->addWidget(findLabel);
    findRow->addWidget(m_find, 1);
    findRow->addWidget(next);
    findRow->addWidget(m_notFound);
    findRow->addStretch();
    findRow->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text, 1);
    layout->addLayout(findRow);
    resize(760, 620);
}

bool fReference::load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Reached only once the file is open, so a failed load keeps the old text. Replacing the text
    // also puts the cursor back at the start.
    m_text->setPlainText(QString::fromUtf8(file.readAll()));
    return true;
}

bool fReference::findNext(const QString& text)
{
    // Cleared before the empty check, so a notice from an earlier search goes even when there is
    // nothing to find.
    m_notFound->clear();
    if (text.isEmpty())
        return false;
    if (m_text->find(text))
        return true;
    // From the top again.
    QTextCursor top = m_text->textCursor();
    // textCursor() returns a copy; the move counts only after setTextCursor. With a single match,
    // the second call wraps here and selects it again.
    top.movePosition(QTextCursor::Start);
    m_text->setTextCursor(top);
    if (m_text->find(text))
        return true;
    m_notFound->setText(QStringLiteral("No encontrado"));
    return false;
}
