/*
 * Reads one picture per country number into its own off-screen surface and hands out borrowed
 * pointers, which last until the next load or the end of the list.
 */
#include "client/diagram/FlagList.h"

#include "client/geo/CountryTable.h"
#include "client/geo/FileHelpers.h"

#include <QImage>

void FlagList::load(const QString& flagsFolder)
{
    m_slots.clear();
    // One slot more than there are countries, so that country numbers index directly.
    m_slots.resize(std::size_t(geo::kCountryCount) + 1);
    const QString folder = geo::AddBackslash(flagsFolder);
    for (int i = 1; i <= geo::kCountryCount; ++i) {
        const QString path = folder + geo::countryCode(i) + QStringLiteral(".gif");
        if (!geo::FileExists(path))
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
    // Covers -1, 0 and a list not loaded yet, whose size is 0.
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
