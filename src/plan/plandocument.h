// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

class TStream;
class TUnitList;
class TUnitListSink;

// Reads a plan document from the stream's position: checks the XML header (a UTF-8 byte order
// mark before it is skipped) and reads the document. Raises "Invalid XML header!" and the
// reader's errors. Touches no other state, so it runs on any thread.
std::unique_ptr<TUnitList> ReadPlanDocument(TStream &stream);
// The same, handing the elements to the sink one by one (see TUnitList::ReadElements): root
// receives the first element, the parameters and the encoding flag.
void ReadPlanDocument(TStream &stream, TUnitList &root, TUnitListSink &sink);
