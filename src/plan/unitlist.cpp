// SPDX-License-Identifier: MIT
#include "plan/unitlist.h"

#include "util/sortedlists.h"

TUnitList::TUnitList() = default;

TUnitList::TUnitList(const QString &name) : m_name(name.toUtf8()) {}

TUnitList::~TUnitList()
{
    // Frees the subtree without recursion: children are detached before they are destroyed.
    std::vector<std::unique_ptr<TUnitList>> pending = std::move(m_children);
    while (!pending.empty()) {
        std::unique_ptr<TUnitList> element = std::move(pending.back());
        pending.pop_back();
        // Moving the grandchildren out leaves null pointers behind. With A and B pending and C
        // under A, B goes first, then A hands C over before A is destroyed.
        for (auto &child : element->m_children)
            pending.push_back(std::move(child));
        // Needed because the element's own destructor walks this list and would dereference the
        // nulls left by the moves.
        element->m_children.clear();
    }
}

TPropertyList &TUnitList::Params()
{
    if (!m_params)
        m_params = std::make_unique<TPropertyList>();
    return *m_params;
}

const TPropertyList &TUnitList::Params() const
{
    // Reading never allocates: elements without parameters share this list, so a reference to it
    // does not show parameters added later.
    static const TPropertyList empty;
    return m_params ? *m_params : empty;
}

TUnitList *TUnitList::Child(int index) const
{
    CheckListIndex(index, ChildCount());
    return m_children[size_t(index)].get();
}

TUnitList *TUnitList::AddChild(const QString &name)
{
    return AddChild(std::make_unique<TUnitList>(name));
}

TUnitList *TUnitList::AddChild(std::unique_ptr<TUnitList> child)
{
    m_children.push_back(std::move(child));
    // The pointer survives later additions, since a growing vector moves only the owning pointers,
    // not the elements.
    return m_children.back().get();
}

void TUnitList::Clear()
{
    TUnitList().m_children.swap(m_children); // the temporary frees the old subtree
    m_name.clear();
    m_text.clear();
    m_utf8 = false;
    // Invalidates references obtained earlier from the non-const Params().
    m_params.reset();
    m_attributes.Clear();
}

bool TUnitList::ShallowEquals(const TUnitList &other) const
{
    // Going through Params() makes a missing list compare as an empty one.
    return m_name == other.m_name && m_text == other.m_text && m_utf8 == other.m_utf8 &&
           Params() == other.Params() && m_attributes == other.m_attributes &&
           m_children.size() == other.m_children.size();
}

bool TUnitList::operator==(const TUnitList &other) const
{
    std::vector<std::pair<const TUnitList *, const TUnitList *>> stack{{this, &other}};
    while (!stack.empty()) {
        const auto [a, b] = stack.back();
        stack.pop_back();
        if (!a->ShallowEquals(*b))
            return false;
        // ShallowEquals has already matched the child counts, so i is valid for b too.
        for (size_t i = 0; i < a->m_children.size(); ++i)
            stack.emplace_back(a->m_children[i].get(), b->m_children[i].get());
    }
    return true;
}
