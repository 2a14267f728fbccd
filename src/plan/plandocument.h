// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

class TStream;
class TUnitList;
class TUnitListProblems;
class TUnitListSink;

#include <QtGlobal>

// The bounds of a plan document (settings Plan/MaxLineBytes and Plan/MaxElements): the longest
// line, and so the longest name or value, and the most elements, and so nodes, of one document.
inline constexpr qint64 kDefaultMaxPlanLineBytes = qint64(1) << 20;
inline constexpr qint64 kDefaultMaxPlanElements = 1000000;

// Reads a plan document from the stream's position: checks the XML header (a UTF-8 byte order
// mark before it is skipped) and the bounds, then reads the document. A document in UTF-16 with
// a byte order mark is read as its UTF-8 form. Raises "Invalid XML header!", the bounds'
// messages and the reader's errors; what the reader skips goes to problems (see
// TUnitList::LoadFromStream). Touches no other state, so it runs on any thread.
std::unique_ptr<TUnitList> ReadPlanDocument(TStream &stream, TUnitListProblems *problems = nullptr);
// The same, handing the elements to the sink one by one (see TUnitList::ReadElements): root
// receives the first element, the parameters and the encoding flag.
void ReadPlanDocument(TStream &stream, TUnitList &root, TUnitListSink &sink,
                      TUnitListProblems *problems = nullptr);
