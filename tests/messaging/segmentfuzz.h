/*
 * Fuzzing helpers: a dialog stub that answers at random and a scrambler of segment lines. Both
 * draw from one caller-owned generator, so a seed repeats a run.
 */
#pragma once

#include "platform/dialogs.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <iterator>
#include <random>

namespace kv::test {

// Answers every box with one of its buttons, chosen by the seeded generator.
class RandomDialogs : public ui::Dialogs
{
public:
    explicit RandomDialogs(std::mt19937& rng) : m_rng(rng) {}
    ui::Button show(const ui::Message& m) override
    {
        ++boxes;
        QList<ui::Button> offered;
        for (ui::Button b : {ui::Button::Ok, ui::Button::Cancel, ui::Button::Yes, ui::Button::No, ui::Button::Abort})
            if (m.buttons.testFlag(b))
                offered << b;
        // A box offering none of the five buttons gets Ok.
        return offered.isEmpty() ? ui::Button::Ok : offered.at(int(m_rng() % quint32(offered.size())));
    }
    std::optional<QString> inputBox(const QString&, const QString&, const QString&) override { return std::nullopt; }
    int boxes = 0;

private:
    // Held by reference, so the generator must outlive the stub.
    std::mt19937& m_rng;
};

// One to six random edits of an interchange's segment lines: a line removed, repeated, swapped,
// cut short, or a token put into or between lines.
template <std::size_t N>
QStringList mutateSegments(QStringList lines, std::mt19937& rng, const char* const (&tokens)[N])
{
    // On an empty list, every case except the default does nothing; the default inserts at 0.
    const int steps = 1 + int(rng() % 6);
    for (int i = 0; i < steps; ++i) {
        const int n = int(lines.size());
        const int at = n ? int(rng() % quint32(n)) : 0;
        switch (rng() % 6) {
        case 0:
            if (n)
                lines.removeAt(at);
            break;
        case 1:
            if (n)
                lines.insert(at, lines.at(int(rng() % quint32(n))));
            break;
        case 2:
            if (n > 1)
                lines.swapItemsAt(at, int(rng() % quint32(n)));
            break;
        case 3:
            if (n) {
                QString& l = lines[at];
                // The offset stays below the length, so the token never goes after the last
                // character.
                l.insert(l.isEmpty() ? 0 : int(rng() % quint32(l.size())), QLatin1String(tokens[rng() % N]));
            }
            break;
        case 4:
            if (n && !lines[at].isEmpty())
                lines[at].truncate(int(rng() % quint32(lines[at].size())));
            break;
        default:
            lines.insert(at, QLatin1String(tokens[rng() % N]));
            break;
        }
    }
    return lines;
}

} // namespace kv::test
