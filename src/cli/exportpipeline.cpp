// SPDX-License-Identifier: MIT
#include "cli/exportpipeline.h"

#include "commandsupport/planprogress.h"
#include "document/designerdocument.h"

#include "plan/plantree.h"

// Takes the document's plan events as its sink and passes them to a stage of workers; finished
// plans come back through consume, which counts them, frees a formed one's lower nodes and hands
// its bytes to the keeper.
TExportPipeline::TExportPipeline(TDesignerDocument &doc, TPlanProgress &reading,
                                 TPlanFormatterFactory factory, Keeper keep, Announcer announce)
    : m_doc(doc), m_reading(reading), m_keep(std::move(keep)), m_announce(std::move(announce)),
      m_stage(
          TPlanStage::ConfiguredWorkers(QStringLiteral("Export/WorkerThreads")), std::move(factory),
          [this](TPlanTree &tree, TPlanStage::Finished &plan) { consume(tree, plan); },
          [this](const TPlanNode *top, std::string_view bytes) { m_keep(top, bytes); })
{
    m_doc.PlanFiles().SetSink(this);
}

TExportPipeline::~TExportPipeline()
{
    // A sink that has since replaced this one stays in place.
    if (m_doc.PlanFiles().Sink() == this)
        m_doc.PlanFiles().SetSink(nullptr);
}

void TExportPipeline::PlanCompleted(TPlanTree &tree, TPlanNode *top, const QString &testCaption)
{
    // Comes before the stage gets the plan, so that a worker finds what the announcer recorded.
    if (m_announce)
        m_announce(top);
    m_stage.PlanCompleted(tree, top, testCaption);
}

void TExportPipeline::PlanFinished(TPlanTree &tree, TPlanNode *top)
{
    if (m_announce)
        m_announce(top);
    m_stage.PlanFinished(tree, top);
}

void TExportPipeline::ReadingEnded()
{
    m_stage.ReadingEnded();
}

void TExportPipeline::consume(TPlanTree &tree, TPlanStage::Finished &plan)
{
    m_reading.Count(plan.top, plan.nodesBelow);
    // An unformed plan is counted too, but keeps its nodes in the tree.
    if (!plan.formed)
        return;
    // Freed on a worker: the plans after this one are not held up.
    // The worker counted the nodes as it formed the plan: taking them needs no walk.
    m_stage.Recycle(tree.TakeCountedChildren(plan.top, plan.nodesBelow));
    // Only the nodes below were taken, so the keeper can still use top.
    m_keep(plan.top, plan.bytes);
}
