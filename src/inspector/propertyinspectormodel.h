// SPDX-License-Identifier: MIT
#pragma once

#include "propertyeditors/propertyeditor.h"

#include <QAbstractItemModel>
#include <memory>
#include <vector>

// The rows of the inspector as an item model: one root row per editor, child rows for sets,
// records and arrays created when first asked for; column 0 the property name, column 1 the
// value. Root editors are owned by their rows; child editors by their parent editors.
class TPropertyInspectorModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Roles {
        EditorRole = Qt::UserRole + 1, // TPropertyEditor* as quintptr
        NonDefaultRole,                // not at its default and not NoDefault
        EnabledRole,                   // the editor's IsEnabled
    };

    explicit TPropertyInspectorModel(QObject *parent = nullptr);
    ~TPropertyInspectorModel() override;

    void SetEditors(std::vector<std::unique_ptr<TPropertyEditor>> editors);
    void Clear() { SetEditors({}); }
    void SetHeaderTexts(const QString &name, const QString &value);
    // Orders the root rows: with nonDefaultsFirst, changed rows first; else editor order.
    void Sort(bool nonDefaultsFirst);

    TPropertyEditor *Editor(const QModelIndex &index) const;
    // The row of an editor (column 0), searching the rows created so far.
    QModelIndex IndexOf(const TPropertyEditor *editor) const;
    // The first root row of that property name (ignoring case).
    QModelIndex IndexOfName(const QString &name) const;
    // Whether the row's parent is an array row.
    bool IsArrayElement(const QModelIndex &index) const;
    bool IsArrayRow(const QModelIndex &index) const;
    // Re-creates the child rows of an array row (its elements changed).
    void ReinitializeChildren(const QModelIndex &index);
    // Every row shows its current values; array rows get fresh children.
    void RefreshAll();

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    struct Row;
    Row *rowOf(const QModelIndex &index) const;
    std::vector<std::unique_ptr<Row>> &childrenOf(Row *row) const;
    void ensureChildren(Row *row) const;
    void createChildren(Row *row) const;
    QModelIndex indexOfRow(const Row *row, int column = 0) const;
    void refreshRows(const QModelIndex &parent);

    std::vector<std::unique_ptr<Row>> m_roots; // in display order
    std::vector<Row *> m_editorOrder;          // the roots in editor order
    QString m_nameHeader = QStringLiteral("Property");
    QString m_valueHeader = QStringLiteral("Value");
};
