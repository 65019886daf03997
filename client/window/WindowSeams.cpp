/*
 * Fills the table with real Qt dialogs and desktop calls. Both profile entries share one helper
 * and differ only in the accept mode, which decides between opening and saving.
 */
#include "client/window/WindowSeams.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>

namespace {

const QString kProfileFilter = QStringLiteral("Perfil de configuración (HVP) (*.hvp)");

QString chooseProfile(QWidget* parent, QFileDialog::AcceptMode mode)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(mode);
    dialog.setNameFilter(kProfileFilter);
    // A name typed without an ending gets this one: "casa" comes back as "casa.hvp".
    dialog.setDefaultSuffix(QStringLiteral("hvp"));
    // The open dialog takes only existing files; the save dialog asks before replacing one.
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // Cancelling gives an empty string, which callers must take as "do nothing" rather than as a
    // path.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

} // namespace

WindowSeams WindowSeams::desktop()
{
    WindowSeams seams;
    seams.showCritical = [](QWidget* parent, const QString& title, const QString& text) {
        QMessageBox::critical(parent, title, text);
    };
    seams.chooseProfileToOpen = [](QWidget* parent) { return chooseProfile(parent, QFileDialog::AcceptOpen); };
    seams.chooseProfileToSave = [](QWidget* parent) { return chooseProfile(parent, QFileDialog::AcceptSave); };
    // Returns only once the dialog is closed, so the caller's dialog can live on its stack.
    seams.execModal = [](QDialog& dialog) { dialog.exec(); };
    seams.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return seams;
}
