// A MessageSink for tests: records every message instead of showing it.
#pragma once

#include "service/host/MessageSink.h"

#include <QStringList>

struct RecordingSink : hv::host::MessageSink {
    QStringList infos;
    QStringList errors;
    void information(const QString& text) override { infos << text; }
    void error(const QString& text) override { errors << text; }
};
