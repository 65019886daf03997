// Makes a log line safe to show on a terminal: control characters (C0 but TAB, DEL, C1) and the
// bidirectional controls become visible escapes ("\x1b", "\u202e"), so a visitor's bytes in a log can
// neither drive the webmaster's terminal (clear it, set its title, make it answer into the shell) nor
// reorder what it shows. Everything else passes unchanged, also bytes that are not UTF-8. Pure; any
// thread.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

QByteArray escapeForTerminal(QByteArrayView line);
