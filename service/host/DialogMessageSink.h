// Messages as modal message boxes titled "Halvoran", for runs with a display. GUI thread only.
#pragma once

#include "service/host/MessageSink.h"

namespace hv::host {

class DialogMessageSink : public MessageSink {
public:
    void information(const QString& text) override;
    void error(const QString& text) override;
};

} // namespace hv::host
