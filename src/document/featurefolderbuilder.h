// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QtGlobal>

class TCourse;
class TPlanNode;
class TPlanTree;
class TPlanTreeBuilder;

// Builds the synthetic "Baggage" top node of an opened course and its four generated feature
// folders (pronunciation, content, intention, grammar) from the feature tables: feature lists,
// the course's exercises of each feature unit, grammar introductions, grouping by the folder
// item limit and the clean-up of empty folders.
class TFeatureFolderBuilder
{
public:
    // None of the three is owned.
    TFeatureFolderBuilder(TPlanTree &tree, const TCourse &course, const TPlanTreeBuilder &captions);

    // Puts course under a new top node named "Baggage" and adds the feature folders.
    void BuildCourseTop(TPlanNode *course);
    void BuildFeatureFolders(TPlanNode *featureFolder);

private:
    void buildFeatureList(TPlanNode *parent, int kind);
    void splitInnerFolders(TPlanNode *folder);
    void addUnitExercises(TPlanNode *unit, unsigned categories, int kind, int *added);
    void insertGrammarIntros(TPlanNode *folder, quint32 unitId);
    void groupChildren(TPlanNode *unit, int limit, QList<TPlanNode *> *made);
    TPlanNode *addFolder(TPlanNode *parent, quint32 captionId);

    TPlanTree &m_tree;
    const TCourse &m_course;
    const TPlanTreeBuilder &m_captions;
};
