/*
 * Fills one slot per country number with the flag picture named after that country's code. The
 * slots own the pictures and flag() lends out plain pointers, so a new load() ends the pointers
 * given before.
 */
#include "client/geo/FlagList.h"

#include "client/geo/clsHostIP.h"

#include <QImage>

void FlagList::load(const clsHostIP& countries, const QString& flagsFolder)
{
    const int count = countries.CountryCodesCount();
    m_slots.clear();
    // One slot more than there are countries makes country number i index i; slot 0 stays null.
    m_slots.resize(std::size_t(count) + 1);
    const QString folder = clsHostIP::AddBackslash(flagsFolder);
    for (int i = 1; i <= count; ++i) {
        const QString path = folder + countries.CountryCode(qint16(i)) + QStringLiteral(".gif");
        if (!clsHostIP::FileExists(path))
            continue;
        const QImage picture(path);
        if (picture.isNull())
            continue;   // not a picture after all: no flag rather than an empty box
        auto surface = std::make_unique<CMemoryDC>();
        surface->setPicture(picture);
        m_slots[std::size_t(i)] = std::move(surface);
    }
}

const CMemoryDC* FlagList::flag(int countryIndex) const
{
    // Testing for numbers below 1 first keeps a negative number, such as the -1 of CountryIndex(),
    // from becoming a huge index.
    if (countryIndex < 1 || std::size_t(countryIndex) >= m_slots.size())
        return nullptr;
    return m_slots[std::size_t(countryIndex)].get();
}

int FlagList::loadedCount() const
{
    int n = 0;
    for (const auto& slot : m_slots)
        n += slot ? 1 : 0;
    return n;
}
