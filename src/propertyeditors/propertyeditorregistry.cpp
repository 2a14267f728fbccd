// SPDX-License-Identifier: MIT
#include "propertyeditors/propertyeditorregistry.h"

#include "propertyeditors/ordinalproperties.h"
#include "propertyeditors/structuredproperties.h"
#include "propertyeditors/valueproperties.h"
#include "props/propertytrustee.h"
#include "props/typedefinitions.h"
#include "util/errors.h"

#include <typeinfo>

// Decides which editor class serves a property and builds bound editors for one or several
// trustees. Registrations sit in one shared list, newest first, and both lookups and new
// registrations first make sure that the standard ones are in it. FindEditorClass chooses from
// that list or falls back on the type kind. CreateEditors gathers candidates through
// TPropertyInfoList, drops those that the bindings do not share and passes the rest to
// CreateEditor. Trustee classes are compared by address along their Parent chain, and a class
// counts as inheriting from itself.
bool TTrusteeClass::InheritsFrom(const TTrusteeClass *other) const
{
    for (const TTrusteeClass *c = this; c; c = c->Parent)
        if (c == other)
            return true;
    return false;
}

const TTrusteeClass *PropertyTrusteeClass()
{
    // One static object serves all callers, because InheritsFrom and FindEditorClass compare class
    // addresses.
    static const TTrusteeClass cls{"TPropertyTrustee", nullptr,
                                   [](const TPropertyTrustee &) { return true; }};
    return &cls;
}

namespace {

// Name and kind are copied at registration, so a later lookup can match without reading through
// Type.
struct TRegistration
{
    const TWideTypeInfo *Type; // compared by address only; user types may be gone
    QString TypeName;          // for the match by kind and name
    TTypeKind Kind;
    const TTrusteeClass *Class; // null = any trustee
    QString PropertyName;       // empty = any property
    const TPropertyEditorClass *EditorClass;
};

// Newest registration first.
std::vector<TRegistration> &registrations()
{
    static std::vector<TRegistration> list;
    return list;
}

void addRegistration(const TWideTypeInfo *type, const TTrusteeClass *trusteeClass,
                     const QString &propertyName, const TPropertyEditorClass *editorClass)
{
    if (!type)
        throw EPropertyError(
            QStringLiteral("Attempt to register a property editor for an unknown type."));
    // Inserting at the front lets a newer registration win over an equally specific older one,
    // since FindEditorClass keeps the first it meets. It also moves the existing entries, so a
    // pointer to one must not be kept across a registration.
    registrations().insert(
        registrations().begin(),
        TRegistration{type, type->Name, type->Kind, trusteeClass, propertyName, editorClass});
}

void registerStandard()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    TTypeDefinitions &types = TypeDefinitions();
    const std::pair<const char *, const TPropertyEditorClass *> standard[] = {
        {"TColor", EditorClassOf<TColorProperty>()},
        {"TCursor", EditorClassOf<TCursorProperty>()},
        {"TDate", EditorClassOf<TDateProperty>()},
        {"TTime", EditorClassOf<TTimeProperty>()},
        {"TDateTime", EditorClassOf<TDateTimeProperty>()},
        {"TShortcut", EditorClassOf<TShortCutProperty>()},
        {"Blob", EditorClassOf<TBlobProperty>()},
        {"TStringList", EditorClassOf<TStringListProperty>()},
        {"TVideoList", EditorClassOf<TVideoListProperty>()},
        {"TIntegerList", EditorClassOf<TIntegerListProperty>()},
        {"TLanguageList", EditorClassOf<TLanguageListProperty>()},
        {"TPercentage", EditorClassOf<TPercentageProperty>()},
    };
    for (const auto &[name, cls] : standard) {
        // Built-in types are looked up in the built-in list so that a user type of the same
        // name never takes their registration.
        const TWideTypeInfo *type = nullptr;
        // A name that matches no built-in type leaves type null, and addRegistration then throws.
        for (const auto &builtin : types.BuiltinTypes())
            if (builtin->Name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                type = builtin.get();
        addRegistration(type, PropertyTrusteeClass(), QString(), cls);
    }
}

} // namespace

void RegisterStandardPropertyEditors()
{
    registerStandard();
}

void RegisterPropertyEditor(const TWideTypeInfo *type, const TTrusteeClass *trusteeClass,
                            const QString &propertyName, const TPropertyEditorClass *editorClass)
{
    // The standard editors go in first so that they stay older than, and therefore behind, the one
    // added here.
    registerStandard();
    addRegistration(type, trusteeClass, propertyName, editorClass);
}

int PropertyEditorRegistrationCount()
{
    registerStandard();
    return int(registrations().size());
}

// Drops entries from the front, where the newest are, and stops at the list's size. With 15
// registrations, a count of 3 leaves the twelve standard ones. A larger count removes standard
// ones too, and registerStandard does not add them a second time.
void RemoveLatestRegistrations(int count)
{
    auto &list = registrations();
    list.erase(list.begin(), list.begin() + std::min<qsizetype>(count, qsizetype(list.size())));
}

// Kinds without a case give null, which makes CreateEditors leave the property out.
const TPropertyEditorClass *DefaultEditorClass(int kind)
{
    switch (kind) {
    case 1:
        return EditorClassOf<TIntegerProperty>();
    case 2:
        return EditorClassOf<TCharProperty>();
    case 3:
        return EditorClassOf<TEnumProperty>();
    case 4:
        return EditorClassOf<TFloatProperty>();
    case 5:
    case 10:
    case 11:
        return EditorClassOf<TStringProperty>();
    case 6:
        return EditorClassOf<TSetProperty>();
    // InspectorKindMask leaves this kind out, so CreateEditors comes here only when called with
    // another mask.
    case 9:
        return EditorClassOf<TPropertyEditor>();
    case 12:
        return EditorClassOf<TBlobProperty>();
    case 13:
        return EditorClassOf<TArrayProperty>();
    case 14:
        return EditorClassOf<TRecordProperty>();
    default:
        return nullptr;
    }
}

const TPropertyEditorClass *FindEditorClass(const TPropertyInfo *info,
                                            const TPropertyTrustee *trustee)
{
    registerStandard();
    if (!info || !info->PropType)
        return nullptr;
    const TWideTypeInfo *type = info->PropType;
    const TRegistration *choice = nullptr;
    bool choiceByName = false;
    for (const TRegistration &r : registrations()) {
        // The address alone is not enough: a user type may be gone and another may now live at its
        // address, so the name must agree as well.
        const bool exact = r.Type == type && r.TypeName == type->Name;
        // Accepts a different type object of the same kind and name, ignoring case. Such a match
        // ranks below an exact one.
        const bool byName = !exact && r.Kind == type->Kind &&
                            r.TypeName.compare(type->Name, Qt::CaseInsensitive) == 0;
        if (!exact && !byName)
            continue;
        // Without a trustee, only registrations that have no class filter can pass.
        if (r.Class && !(trustee && r.Class->IsInstance(*trustee)))
            continue;
        if (!r.PropertyName.isEmpty() &&
            r.PropertyName.compare(info->Name, Qt::CaseInsensitive) != 0)
            continue;
        bool replace = false;
        if (!choice) {
            replace = true;
        } else {
            // Tells whether the current choice is the less specific one; a single point is enough.
            // A choice without a property name gives way to an older entry that names this
            // property, and a choice with a null class gives way to one with a class,
            // PropertyTrusteeClass included.
            const bool lessSpecific =
                (!choice->Class && r.Class) ||
                (choice->PropertyName.isEmpty() && !r.PropertyName.isEmpty()) ||
                (choiceByName && exact);
            // When neither test holds, the earlier and thus newer choice stays. The second test
            // lets a derived trustee class beat its base.
            if (lessSpecific)
                replace = true;
            else if (choice->Class && r.Class && choice->Class != r.Class &&
                     r.Class->InheritsFrom(choice->Class))
                replace = true;
        }
        if (replace) {
            // Points into the registration list, which this loop must therefore leave unchanged.
            choice = &r;
            choiceByName = byName;
        }
    }
    return choice ? choice->EditorClass : DefaultEditorClass(type->Kind);
}

// --- info lists ------------------------------------------------------------------------------

TPropertyInfoList::TPropertyInfoList(const TPropertyBinding &binding, quint32 kindMask)
{
    // The limit of 32 protects KindBit, whose shift is defined only below the width of its 32-bit
    // value. Kind 3, for example, tests bit value 8.
    auto wanted = [&](const TPropertyInfo *info) {
        return info && info->PropType && info->PropType->Kind < 32 &&
               (kindMask & KindBit(info->PropType->Kind));
    };
    // A record binding lists the record's members and returns before the trustee's own properties
    // are reached.
    if (binding.Info && binding.Info->IsRecord()) {
        const int count = int(binding.Info->PropType->RecordMembers.size());
        for (int i = 0; i < count; ++i) {
            TPropertyInfo *member = binding.Trustee->MemberInfo(binding.Info, i);
            if (wanted(member))
                m_items.push_back(member);
        }
        return;
    }
    for (int i = 0; i < binding.Trustee->Count(); ++i) {
        TPropertyInfo *info = binding.Trustee->Property(i);
        if (wanted(info))
            m_items.push_back(info);
    }
}

TPropertyInfo *TPropertyInfoList::Find(const TPropertyInfo *like) const
{
    // Types are compared by address, so equally named properties with separate type objects do not
    // match.
    for (TPropertyInfo *info : m_items)
        if (info->PropType == like->PropType &&
            info->Name.compare(like->Name, Qt::CaseInsensitive) == 0)
            return info;
    return nullptr;
}

void TPropertyInfoList::Intersect(const TPropertyInfoList &other)
{
    std::erase_if(m_items, [&](const TPropertyInfo *info) { return !other.Find(info); });
}

// --- editor construction ---------------------------------------------------------------------

std::unique_ptr<TPropertyEditor> CreateEditor(const TPropertyEditorClass *cls,
                                              TPropertyEditorHost *host, TPropertyBindings bindings)
{
    // Initialize runs last so that an override can already use the class, host and bindings.
    std::unique_ptr<TPropertyEditor> editor = cls->Create();
    editor->SetClass(cls);
    editor->Bind(host, std::move(bindings));
    editor->Initialize();
    return editor;
}

// Works in three stages: pick a class for each property of the first binding, remove what the
// other bindings lack, then create the editors. The order of the result is that of the first
// binding's list.
std::vector<std::unique_ptr<TPropertyEditor>>
CreateEditors(const TPropertyBindings &bindings, TPropertyEditorHost *host, quint32 kindMask)
{
    std::vector<std::unique_ptr<TPropertyEditor>> result;
    if (bindings.empty())
        return result;
    const TPropertyBinding &first = bindings[0];
    TPropertyInfoList list(first, kindMask);
    std::vector<const TPropertyEditorClass *> classes(size_t(list.Count()), nullptr);
    // Runs backwards so that deleting entry i does not shift those still to be visited. The list
    // and classes lose the same index together, because later code pairs them by position.
    for (int i = list.Count() - 1; i >= 0; --i) {
        const TPropertyEditorClass *cls = FindEditorClass(list.Item(i), first.Trustee);
        bool keep = cls != nullptr;
        if (keep && bindings.size() > 1) {
            // Attributes is a virtual member, so it takes an instance to ask. This temporary
            // editor has no host and is thrown away after the test.
            const auto probe = CreateEditor(cls, nullptr, {{first.Trustee, list.Item(i)}});
            keep = (probe->Attributes() & AttrMultiTrustee) != 0;
        }
        if (!keep) {
            list.Delete(i);
            classes.erase(classes.begin() + i);
        } else {
            classes[size_t(i)] = cls;
        }
    }
    if (bindings.size() > 1) {
        std::vector<TPropertyInfoList> others;
        others.reserve(bindings.size() - 1);
        for (size_t b = 1; b < bindings.size(); ++b)
            others.emplace_back(bindings[b], kindMask);
        // Each pass narrows the list further. If the first binding has A, B and C, the second A
        // and C, and the third A and B, the list shrinks to A and C, then to A.
        for (TPropertyInfoList &other : others) {
            // Keep the class of each surviving entry aligned with the list.
            for (int i = list.Count() - 1; i >= 0; --i) {
                if (!other.Find(list.Item(i))) {
                    list.Delete(i);
                    classes.erase(classes.begin() + i);
                }
            }
            other.Intersect(list);
        }
        for (int i = 0; i < list.Count(); ++i) {
            TPropertyBindings bound{{first.Trustee, list.Item(i)}};
            bool cancelled = false;
            for (size_t b = 1; b < bindings.size() && !cancelled; ++b) {
                TPropertyInfo *info = others[b - 1].Find(list.Item(i));
                if (!info) {
                    cancelled = true;
                    break;
                }
                // Trustees of the same dynamic type reuse the choice made for the first one. For a
                // different type the lookup is repeated, and another editor class drops the
                // property, since one editor must serve all bindings.
                if (typeid(*bindings[b].Trustee) != typeid(*first.Trustee) &&
                    FindEditorClass(info, bindings[b].Trustee) != classes[size_t(i)])
                    cancelled = true;
                bound.push_back({bindings[b].Trustee, info});
            }
            if (!cancelled)
                result.push_back(CreateEditor(classes[size_t(i)], host, std::move(bound)));
        }
        return result;
    }
    // A single binding skips the AttrMultiTrustee test, so editors lacking that bit are created
    // here too.
    for (int i = 0; i < list.Count(); ++i)
        result.push_back(CreateEditor(classes[size_t(i)], host, {{first.Trustee, list.Item(i)}}));
    return result;
}

std::vector<std::unique_ptr<TPropertyEditor>>
CreateEditors(const std::vector<TPropertyTrustee *> &trustees, TPropertyEditorHost *host,
              quint32 kindMask)
{
    TPropertyBindings bindings;
    // The null info makes TPropertyInfoList take the trustee's own properties instead of a
    // record's members.
    for (TPropertyTrustee *trustee : trustees)
        bindings.push_back({trustee, nullptr});
    return CreateEditors(bindings, host, kindMask);
}
