// SPDX-License-Identifier: MIT
// The rows of plans written ahead come back from the spool whole and in order, a row at a time
// or a block of rows at a time, also where the file's blocks cut a row.
#include "document/rowspool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
std::vector<std::string> LinesOf(TRowSpool &spool, const TPlanNode *top)
{
    std::vector<std::string> lines;
    EXPECT_TRUE(spool.Begin(top));
    for (std::string_view line; spool.NextLine(line);)
        lines.emplace_back(line);
    return lines;
}

// The rows of top taken a block at a time, checked to end with whole rows.
std::vector<std::string> RowsOf(TRowSpool &spool, const TPlanNode *top, size_t &blocks)
{
    std::vector<std::string> lines;
    EXPECT_TRUE(spool.Begin(top));
    bool lastWasCut = false;
    blocks = 0;
    for (std::string_view rows; spool.NextRows(rows);) {
        EXPECT_FALSE(lastWasCut) << "only the plan's last row may lack its line break";
        EXPECT_FALSE(rows.empty());
        ++blocks;
        lastWasCut = rows.back() != '\n';
        while (!rows.empty()) {
            const size_t end = rows.find('\n');
            lines.emplace_back(rows.substr(0, end));
            rows.remove_prefix(end == std::string_view::npos ? rows.size() : end + 1);
        }
    }
    return lines;
}
} // namespace

TEST(RowSpool, BlocksOfRowsAreTheRowsOneByOne)
{
    // Tops are only keys to the spool.
    const auto *large = reinterpret_cast<const TPlanNode *>(0x10);
    const auto *unended = reinterpret_cast<const TPlanNode *>(0x20);
    const auto *blank = reinterpret_cast<const TPlanNode *>(0x30);
    std::string rows;
    for (int i = 0; rows.size() < (700u << 10); ++i)
        rows += std::to_string(i % 7) + ',' +
                std::string(size_t(i * 37 % 300), 'a' + char(i % 26)) + '\n';
    TRowSpool spool(QStringLiteral("export"));
    // The large plan's rows come in two calls, as a large plan's first blocks do.
    spool.Keep(unended, "1,x\n2,y");
    spool.Keep(large, std::string_view(rows).substr(0, 100000));
    spool.Keep(large, std::string_view(rows).substr(100000));
    spool.Keep(blank, "\n\n3,z\n");
    struct Case
    {
        const TPlanNode *top;
        std::vector<std::string> lines;
    };
    std::vector<std::string> largeLines;
    for (size_t at = 0; at < rows.size();) {
        const size_t end = rows.find('\n', at);
        largeLines.push_back(rows.substr(at, end - at));
        at = end + 1;
    }
    const Case cases[] = {{unended, {"1,x", "2,y"}}, {large, largeLines}, {blank, {"", "", "3,z"}}};
    for (const Case &c : cases) {
        size_t blocks = 0;
        EXPECT_EQ(RowsOf(spool, c.top, blocks), c.lines);
        EXPECT_EQ(LinesOf(spool, c.top), c.lines);
        if (c.top == large)
            EXPECT_GT(blocks, 2u) << "the rows were not read back block by block";
    }
}
