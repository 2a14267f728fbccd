// SPDX-License-Identifier: MIT
#pragma once

#include "document/planfiles.h"
#include "document/planstage.h"

#include <functional>
#include <string_view>

class TDesignerDocument;
class TPlanProgress;

// The set-up the exporting commands share: the plans of the archive a document reads are
// totalled and formed on worker threads ("Export/WorkerThreads"), read ahead on several
// threads, counted on the progress line, and handed to the command strictly in archive order;
// a formed plan's nodes below its top leave the tree then, so that memory holds a few plans.
class TExportPipeline : public TPlanSink
{
public:
    // Receives a formed plan's bytes on the reading thread, in archive order; a large plan's
    // first blocks may come before the rest, each in a call of its own.
    using Keeper = std::function<void(const TPlanNode *top, std::string_view bytes)>;
    // Told on the reading thread of each plan before a worker forms it.
    using Announcer = std::function<void(const TPlanNode *top)>;

    // Becomes the document's sink until it goes; declared after the document, so that its
    // workers end before the tree goes.
    TExportPipeline(TDesignerDocument &doc, TPlanProgress &reading, TPlanFormatterFactory factory,
                    Keeper keep, Announcer announce = {});
    ~TExportPipeline() override;
    TExportPipeline(const TExportPipeline &) = delete;
    TExportPipeline &operator=(const TExportPipeline &) = delete;

    bool TotalsResults() const override { return true; }
    void PlanCompleted(TPlanTree &tree, TPlanNode *top, const QString &testCaption) override;
    void PlanFinished(TPlanTree &tree, TPlanNode *top) override;
    void ReadingEnded() override;

private:
    void consume(TPlanTree &tree, TPlanStage::Finished &plan);

    TDesignerDocument &m_doc; // not owned
    TPlanProgress &m_reading; // not owned
    Keeper m_keep;
    Announcer m_announce;
    TPlanStage m_stage; // last: its workers start when everything else is ready
};
