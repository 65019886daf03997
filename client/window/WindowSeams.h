// What the client window asks of the desktop: message boxes, the file dialogs, the about box and
// opening a file or link. fMain calls them only through this table, so tests replace them with
// recorders and no test ever waits on a dialog. Main thread only.
#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class QDialog;
class QWidget;

struct WindowSeams {
    // A critical message box.
    std::function<void(QWidget* parent, const QString& title, const QString& text)> showCritical;
    // "Abrir configuración" / "Guardar configuración": the chosen path, or "" when cancelled.
    std::function<QString(QWidget* parent)> chooseProfileToOpen;
    std::function<QString(QWidget* parent)> chooseProfileToSave;
    // Runs a modal dialog (fAbout) to its end.
    std::function<void(QDialog& dialog)> execModal;
    // Opens a file with its desktop program, or a link in the browser. False when nothing could.
    std::function<bool(const QUrl& url)> openUrl;

    // The real dialogs.
    static WindowSeams desktop();
};
