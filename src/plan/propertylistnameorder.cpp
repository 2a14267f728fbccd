// SPDX-License-Identifier: MIT
#include "plan/propertylistnameorder.h"

#include <QCollator>
#include <QLocale>
#include <QString>
#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace PropertyNameOrder {
namespace {

std::atomic<int> g_generation{0};

int Sign(int c)
{
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The collator of one thread and the weight table derived from it.
class State
{
public:
    const State &Current()
    {
        const int generation = g_generation.load(std::memory_order_relaxed);
        if (generation != m_generation) {
            Rebuild();
            m_generation = generation;
        }
        return *this;
    }

    int Collate(QByteArrayView a, QByteArrayView b) const
    {
        return Sign(m_collator->compare(QString::fromUtf8(a), QString::fromUtf8(b)));
    }

    // Weight of an ASCII byte; 0 when the byte is not served by the table.
    quint8 Weight(char c) const
    {
        const auto u = static_cast<unsigned char>(c);
        return u < 128 ? m_weight[u] : 0;
    }

private:
    void Rebuild();
    bool WeightsAgreeWithCollator(const std::vector<char> &chars, std::vector<int> &misfits) const;
    int CompareByWeights(QByteArrayView a, QByteArrayView b) const;

    int m_generation = -1;
    std::unique_ptr<QCollator> m_collator;
    std::array<quint8, 128> m_weight{};
};

thread_local State t_state;

int State::CompareByWeights(QByteArrayView a, QByteArrayView b) const
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const quint8 wa = Weight(a[i]);
        const quint8 wb = Weight(b[i]);
        if (wa != wb)
            return wa < wb ? -1 : 1;
    }
    return Sign(int(a.size() - b.size()));
}

// Ranks the candidate characters by the collator (equal characters share a rank), then checks
// that the ranks order every text of one and two candidates exactly as the collator does.
// Sorting by the weights and comparing neighbours suffices: the collator is a total preorder,
// so agreement on all neighbours means agreement on every pair. Characters taking part in a
// disagreement are counted in misfits.
bool State::WeightsAgreeWithCollator(const std::vector<char> &chars,
                                     std::vector<int> &misfits) const
{
    std::vector<QByteArray> texts;
    texts.reserve(chars.size() * (chars.size() + 1));
    for (const char c : chars) {
        texts.push_back(QByteArray(1, c));
        for (const char d : chars) {
            const char pair[2] = {c, d};
            texts.push_back(QByteArray(pair, 2));
        }
    }
    std::sort(texts.begin(), texts.end(), [this](const QByteArray &a, const QByteArray &b) {
        return CompareByWeights(a, b) < 0;
    });
    bool agree = true;
    for (size_t i = 0; i + 1 < texts.size(); ++i) {
        if (CompareByWeights(texts[i], texts[i + 1]) == Collate(texts[i], texts[i + 1]))
            continue;
        agree = false;
        for (const QByteArray *text : {&texts[i], &texts[i + 1]})
            for (const char c : *text)
                ++misfits[static_cast<unsigned char>(c)];
    }
    return agree;
}

void State::Rebuild()
{
    m_collator = std::make_unique<QCollator>(QLocale());
    m_collator->setCaseSensitivity(Qt::CaseInsensitive);

    std::vector<char> chars;
    for (char c = 0x21; c < 0x7F; ++c)
        chars.push_back(c);
    for (;;) {
        std::stable_sort(chars.begin(), chars.end(), [this](char a, char b) {
            return Collate(QByteArrayView(&a, 1), QByteArrayView(&b, 1)) < 0;
        });
        m_weight.fill(0);
        quint8 rank = 0;
        for (size_t i = 0; i < chars.size(); ++i) {
            if (i == 0 || Collate(QByteArrayView(&chars[i - 1], 1), QByteArrayView(&chars[i], 1)))
                ++rank;
            m_weight[static_cast<unsigned char>(chars[i])] = rank;
        }
        std::vector<int> misfits(128, 0);
        if (chars.empty() || WeightsAgreeWithCollator(chars, misfits))
            return;
        // Leave out the character involved in most disagreements and check again.
        const auto worst = std::max_element(misfits.begin(), misfits.end()) - misfits.begin();
        chars.erase(std::remove(chars.begin(), chars.end(), char(worst)), chars.end());
    }
}

} // namespace

int Compare(QByteArrayView a, QByteArrayView b)
{
    const State &state = t_state.Current();
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const quint8 wa = state.Weight(a[i]);
        const quint8 wb = state.Weight(b[i]);
        if (wa == 0 || wb == 0)
            return state.Collate(a, b);
        if (wa != wb)
            return wa < wb ? -1 : 1;
    }
    const QByteArrayView tail = a.size() > n ? a.sliced(n) : b.sliced(n);
    for (const char c : tail) {
        if (state.Weight(c) == 0)
            return state.Collate(a, b);
    }
    return Sign(int(a.size() - b.size()));
}

int CompareByCollator(QByteArrayView a, QByteArrayView b)
{
    return t_state.Current().Collate(a, b);
}

void LocaleChanged()
{
    g_generation.fetch_add(1, std::memory_order_relaxed);
}

bool HasFastPath(QByteArrayView asciiName)
{
    const State &state = t_state.Current();
    return std::all_of(asciiName.begin(), asciiName.end(),
                       [&state](char c) { return state.Weight(c) != 0; });
}

} // namespace PropertyNameOrder
