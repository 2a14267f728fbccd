// SPDX-License-Identifier: MIT
#pragma once

#include "baggage/bagformat.h"

#include <QByteArray>
#include <QString>
#include <set>
#include <vector>

// Builds baggage files: header, directory sorted by name (version 2, or version 3 optionally
// compressed) and the items' bytes in the order they were added. Serves the baggage tool and test
// fixtures.
//
//   TBaggageWriter w;                      // version 3
//   w.SetCompressed(true);
//   w.AddItem("INTRO.ADB", bytes);
//   w.AddItem("VOICE.WAV", wave, true);    // stored scrambled
//   w.SaveToFile("/tmp/course.bag");
class TBaggageWriter
{
public:
    explicit TBaggageWriter(int version = 3);

    int Version() const { return m_version; }
    void SetVersion(int version); // 2 or 3
    void SetCompressed(bool compressed) { m_compressed = compressed; }
    void SetPriority(qint8 priority) { m_priority = priority; }
    void SetBuildStamp(double stamp) { m_buildStamp = stamp; }
    void SetContinuation(qint32 continuation) { m_continuation = continuation; }
    void SetScrambleKey(quint8 key) { m_scrambleKey = key; }
    // The directory is sorted by name unless this is cleared (then it keeps the order added).
    void SetSortDirectory(bool sort) { m_sortDirectory = sort; }

    // Adds an item. The name must be 1 to 12 single-byte characters without "/", "\" or ":"
    // and differ from every name added before (without regard to case); else EBaggage.
    void AddItem(const QString &name, const QByteArray &data, bool scrambled = false);
    // Adds a reference to a further baggage file of the same folder (size 0, name ".bag").
    void AddReference(const QString &bagName);
    int Count() const { return int(m_items.size()); }

    // The baggage; item offsets count from base, the size of an executable it is appended to.
    // Raises EBaggage when the settings need version 3 or the baggage exceeds 4 GiB.
    QByteArray Build(qint64 base = 0) const;
    // Writes the baggage to a file (replaced atomically).
    void SaveToFile(const QString &fileName) const;

    // An executable stub: "MZ" (or "QZ"), zero-filled to size, location word at offset 28.
    static QByteArray ExecutableStub(qint32 location, int size = 64, bool qz = false);
    // stub followed by this baggage, the stub's location word pointing at the baggage.
    QByteArray BuildAppended(QByteArray stub) const;

    // Checks a name against the item name rule; returns the reason it does not fit, or empty.
    static QString NameProblem(const QString &name);

private:
    struct Item
    {
        QByteArray name;
        QByteArray data;
        quint8 flags = 0;
    };
    QByteArray Directory(qint64 firstItem) const;

    int m_version = 3;
    bool m_compressed = false;
    qint8 m_priority = 0;
    double m_buildStamp = 0;
    qint32 m_continuation = 0;
    quint8 m_scrambleKey = 0x5A;
    bool m_sortDirectory = true;
    std::vector<Item> m_items;
    struct NameLess
    {
        bool operator()(const QByteArray &a, const QByteArray &b) const
        {
            return CompareItemNames(a, b) < 0;
        }
    };
    std::set<QByteArray, NameLess> m_names; // for the duplicate test
};
