// SPDX-License-Identifier: MIT
#pragma once

#include "propertyeditors/propertyeditor.h"

#include <QString>
#include <vector>

// A trustee class as registrations filter by it: its name, its base (null for
// TPropertyTrustee itself) and a test whether a trustee object is of it.
struct TTrusteeClass
{
    const char *Name;
    const TTrusteeClass *Parent;
    bool (*IsInstance)(const TPropertyTrustee &trustee);

    bool InheritsFrom(const TTrusteeClass *other) const;
};
// The class of every trustee.
const TTrusteeClass *PropertyTrusteeClass();

// Kind masks for CreateEditors (bit = type kind code).
constexpr quint32 KindBit(int kind)
{
    return 1u << kind;
}
// Integer, character, enumeration, float, string, set, the string and variant kinds, array,
// record: wide characters are never shown.
constexpr quint32 InspectorKindMask = KindBit(1) | KindBit(2) | KindBit(3) | KindBit(4) |
                                      KindBit(5) | KindBit(6) | KindBit(10) | KindBit(11) |
                                      KindBit(12) | KindBit(13) | KindBit(14);

// Registers an editor class for a type (newest first). trusteeClass null = any trustee;
// propertyName empty = any property. A null type raises EPropertyError
// "Attempt to register a property editor for an unknown type.".
void RegisterPropertyEditor(const TWideTypeInfo *type, const TTrusteeClass *trusteeClass,
                            const QString &propertyName, const TPropertyEditorClass *editorClass);
// The editor class for a property of a trustee: the most specific registration, else the
// default class of the type kind, else null (no row).
const TPropertyEditorClass *FindEditorClass(const TPropertyInfo *info,
                                            const TPropertyTrustee *trustee);
// The default class of a type kind; null for kinds without one.
const TPropertyEditorClass *DefaultEditorClass(int kind);
// Makes sure the twelve special editors are registered (done once, when first needed).
void RegisterStandardPropertyEditors();
// Number of registrations (tests); RemoveLatestRegistrations drops the newest ones.
int PropertyEditorRegistrationCount();
void RemoveLatestRegistrations(int count);

// The property infos of one binding whose kind is in the mask: the members of a record info
// (created on demand), otherwise every property of the trustee in its sorted order.
class TPropertyInfoList
{
public:
    TPropertyInfoList(const TPropertyBinding &binding, quint32 kindMask);
    int Count() const { return int(m_items.size()); }
    TPropertyInfo *Item(int index) const { return m_items[size_t(index)]; }
    void Delete(int index) { m_items.erase(m_items.begin() + index); }
    // Deletes every entry without one of the same type entry and name (ignoring case) in other.
    void Intersect(const TPropertyInfoList &other);
    // The entry of that type entry and name, or null.
    TPropertyInfo *Find(const TPropertyInfo *like) const;

private:
    std::vector<TPropertyInfo *> m_items; // not owned
};

// Editors of the properties common to all bindings (each binding names a trustee and, for
// record children, the record info). Every editor is bound to all trustees and initialised.
// With several bindings only editors that allow AttrMultiTrustee are made.
std::vector<std::unique_ptr<TPropertyEditor>>
CreateEditors(const TPropertyBindings &bindings, TPropertyEditorHost *host, quint32 kindMask);
// Convenience for whole trustees.
std::vector<std::unique_ptr<TPropertyEditor>>
CreateEditors(const std::vector<TPropertyTrustee *> &trustees, TPropertyEditorHost *host,
              quint32 kindMask = InspectorKindMask);
// A single editor of an explicit class, bound and initialised.
std::unique_ptr<TPropertyEditor> CreateEditor(const TPropertyEditorClass *cls,
                                              TPropertyEditorHost *host,
                                              TPropertyBindings bindings);
