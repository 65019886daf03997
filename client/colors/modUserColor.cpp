#include "client/colors/modUserColor.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <limits>
#include <random>

namespace modUserColor {
namespace {

// Fixed so that every start on every machine draws the same palette. std::mt19937's output sequence
// is defined by the standard; the conversion to channels below is our own, so it is portable too.
constexpr std::uint32_t kPaletteSeed = 5489u;

struct State {
    QList<IPItem> users;                 // what colUsers() last made
    QHash<QByteArray, qint32> indexOf;   // keeps GetUserIndex fast for logs with many visitors
    qint32 lastIndex = -1;
    std::array<QColor, kPaletteSize> colors;
    std::array<int, kPaletteSize> sums{};
    bool initialized = false;
};

State& state()
{
    static State s;
    return s;
}

int paletteSlot(qint32 n)
{
    const int slot = int(n % kPaletteSize);
    return slot < 0 ? slot + kPaletteSize : slot;
}

bool UserExists(const QByteArray& ip)
{
    return state().indexOf.contains(ip);
}

qint32 UserIndexOf(const QByteArray& ip)
{
    return state().indexOf.value(ip, -1);
}

} // namespace

void InitUserColors()
{
    State& s = state();
    std::mt19937 generator(kPaletteSeed);
    // A uniform number in [0, 1) times 255, whole part: 0 to 254 per channel.
    auto channel = [&generator] { return int((double(generator()) / 4294967296.0) * 255.0); };
    for (int i = 0; i < kPaletteSize; ++i) {
        const int red = channel();
        const int green = channel();
        const int blue = channel();
        s.colors[std::size_t(i)] = QColor(red, green, blue);
        s.sums[std::size_t(i)] = red + green + blue;
    }
    s.initialized = true;
}

qint32 GetUserIndex(qint32 keep, const QByteArray& ip)
{
    State& s = state();
    if (keep == 0) {
        s.indexOf.clear();
        s.lastIndex = -1;
    }
    if (UserExists(ip))
        return UserIndexOf(ip);
    // Numbers go on past the palette's size (colours repeat modulo 512) and wrap before they overflow.
    s.lastIndex = s.lastIndex == std::numeric_limits<qint32>::max() ? 0 : s.lastIndex + 1;
    s.indexOf.insert(ip, s.lastIndex);
    return s.lastIndex;
}

void ForgetUser(const QByteArray& ip)
{
    state().indexOf.remove(ip);
}

QColor UserColor(qint32 n)
{
    State& s = state();
    if (!s.initialized)
        InitUserColors();
    return s.colors[std::size_t(paletteSlot(n))];
}

int UserColorSum(qint32 n)
{
    State& s = state();
    if (!s.initialized)
        InitUserColors();
    return s.sums[std::size_t(paletteSlot(n))];
}

const QList<IPItem>& colUsers()
{
    State& s = state();
    s.users.clear();
    for (auto it = s.indexOf.cbegin(); it != s.indexOf.cend(); ++it)
        s.users.append(IPItem{it.key(), it.value()});
    std::sort(s.users.begin(), s.users.end(), [](const IPItem& a, const IPItem& b) { return a.ColorIndex < b.ColorIndex; });
    return s.users;
}

qint32 lastUserIndex()
{
    return state().lastIndex;
}

} // namespace modUserColor
