#include "client/colors/VisitorColorNumbers.h"

#include "client/colors/modUserColor.h"

#include <algorithm>

bool IsDottedAddress(QByteArrayView host)
{
    return std::count(host.begin(), host.end(), '.') == 3;
}

void NumberVisitorColors(LogIndex& index)
{
    // Visitors that left the index leave the registry too: a window following a busy site for days
    // holds the numbers of the visitors in its log, not of every one it saw.
    for (const QByteArray& host : index.takeLeftHosts())
        modUserColor::ForgetUser(host);
    const qint32 count = index.visitorCount();
    if (index.freshNumbering()) {
        const auto& order = index.shownVisitors();
        if (order.empty())
            return;   // nothing to number yet: the first log with visitors starts the numbering
        bool restarted = false;   // a log without dotted hosts keeps the numbering as it was
        for (int pass = 0; pass < 2; ++pass) {
            for (qint32 id : order) {
                const LogIndex::Visitor& v = index.visitor(id);
                if (IsDottedAddress(v.host) != (pass == 0))
                    continue;
                index.setVisitorColor(id, modUserColor::GetUserIndex(pass == 0 && !restarted ? 0 : 1, v.host));
                restarted = true;
            }
        }
        for (qint32 id = 0; id < count; ++id) {
            if (index.visitor(id).serial != 0 && index.visitor(id).color < 0)
                index.setVisitorColor(id, modUserColor::GetUserIndex(1, index.visitor(id).host));
        }
        index.setFreshNumbering(false);
        index.visitorsNumbered();
        return;
    }
    if (index.newVisitors() == 0)
        return;
    // New visitors take the next numbers in order of first appearance.
    for (qint32 id : index.shownVisitors()) {
        if (index.visitor(id).color < 0)
            index.setVisitorColor(id, modUserColor::GetUserIndex(1, index.visitor(id).host));
    }
    index.visitorsNumbered();
}
