// The country flags: one off-screen surface per country number whose flag picture (upper-case code +
// ".gif") lies in the flags folder. Built once by the main window; main thread only.
#pragma once

#include "client/diagram/CMemoryDC.h"

#include <QString>

#include <memory>
#include <vector>

class clsHostIP;

class FlagList {
public:
    FlagList() = default;

    // Slots 1 to geo::kCountryCount; a slot stays empty when its file is missing or unreadable.
    void load(const QString& flagsFolder);
    // The same; the country table is fixed, so the lookup object adds nothing (kept for callers).
    void load(const clsHostIP&, const QString& flagsFolder) { load(flagsFolder); }

    // The flag of a country number, or nullptr (no flag, unknown country, -1).
    const CMemoryDC* flag(int countryIndex) const;
    int loadedCount() const;

private:
    std::vector<std::unique_ptr<CMemoryDC>> m_slots;   // index = country number; 0 unused
};
