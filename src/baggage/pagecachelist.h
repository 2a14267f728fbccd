// SPDX-License-Identifier: MIT
#pragma once

#include "util/sortedlists.h"

#include <QtGlobal>

inline constexpr int kPageSize = 512;
inline constexpr int kMaxCachedPages = 10;

// One cached 512-byte page of a stream's source.
struct TPageCacheRecord
{
    qint64 PageStart = 0;   // a multiple of 512 in the source
    quint64 LastAccess = 0; // access sequence number of the stream: higher is more recent
    int Valid = 0;          // bytes of Data that hold source bytes (fewer at the item's end)
    char Data[kPageSize] = {};
};

// The cached pages by page start; owns and frees them. Duplicates raise an error.
class TPageCacheList : public TSortedObjectList<TPageCacheRecord, qint64>
{
public:
    qint64 KeyOf(const TPageCacheRecord *item) const override { return item->PageStart; }
    int Compare(const qint64 &key, const TPageCacheRecord *item) const override
    {
        return CompareValues(key, item->PageStart);
    }
};

// The same pages by last access, least recent first; does not own them.
class TAccessedList : public TSortedList<TPageCacheRecord>
{
public:
    TAccessedList() { Duplicates = dupAccept; }
    int Compare(const TPageCacheRecord *key, const TPageCacheRecord *item) const override
    {
        return CompareValues(key->LastAccess, item->LastAccess);
    }
};
