// SPDX-License-Identifier: MIT
#pragma once

#include "tables/atable.h"
#include "tables/tablewriter.h"

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

// A folder of table files written by TTableWriter (or by hand, for damaged files), opened as
// external tables.
class TableFolder
{
public:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    const QString &root() const { return m_root; }

    void write(const TTableWriter &writer, const QString &name) const
    {
        writer.SaveToFile(path(name));
    }
    void writeBytes(const QString &name, const QByteArray &bytes) const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray readBytes(const QString &name) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // An external table on name in this folder, opened.
    std::unique_ptr<TATable> open(const QString &name) const
    {
        auto table = std::make_unique<TATable>();
        table->SetExternalTable(true);
        table->SetDatabaseName(m_root);
        table->SetTableName(name);
        table->Open();
        return table;
    }

private:
    QTemporaryDir m_dir;
    QString m_root = m_dir.path();
};

// Runs f and returns the message of the Exception it raises ("" when it raises none).
template<typename F> QString MessageOf(F &&f)
{
    try {
        f();
    } catch (const Exception &e) {
        return e.message();
    }
    return QString();
}
