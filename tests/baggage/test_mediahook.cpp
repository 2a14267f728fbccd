// SPDX-License-Identifier: MIT
// The media hook: the code registry, open names and the device a player reads.
#include "bagtestutil.h"

#include "baggage/mediahook.h"
#include "util/messageservice.h"

namespace {

// Codes are trimmed and matched without regard to case, so " tst " and "TST" count as two uses of
// one code, and a blank code adds none. A name stays routed until the last use is removed.
TEST(MediaHook, CodesCountTheirUses)
{
    TMediaHook::InstallMediaHook(" tst ");
    TMediaHook::InstallMediaHook("TST");
    TMediaHook::InstallMediaHook("  "); // nothing
    EXPECT_EQ(TMediaHook::UseCount("TST"), 2);
    EXPECT_TRUE(TMediaHook::IsRouted("/data/X.TST+a.wav"));
    TMediaHook::RemoveMediaHook("TST");
    EXPECT_TRUE(TMediaHook::IsRouted("x.tst+a.wav"));
    TMediaHook::RemoveMediaHook("tst");
    EXPECT_FALSE(TMediaHook::IsRouted("x.tst+a.wav"));
    // Both uses are gone by now, so a third removal raises an error that names the code instead of
    // taking the count below zero.
    EXPECT_EQ(ErrorOf([] { TMediaHook::RemoveMediaHook("TST"); }),
              "RemoveCustomMMIOProc failed for extension \"TST\"!");
}

TEST(MediaHook, InitializeInstallsAndClearRemoves)
{
    QTemporaryDir dir;
    TBaggageWriter writer;
    writer.AddItem("A.WAV", "a");
    writer.SaveToFile(dir.filePath("c.bag"));
    // The counts belong to the whole process, so the test compares with the value found here
    // rather than with zero.
    const int before = TMediaHook::UseCount("BAG ");
    {
        TBaggage bag;
        bag.Initialize("/BAG=" + dir.filePath("c.bag"));
        EXPECT_EQ(TMediaHook::UseCount("BAG "), before + 1);
        EXPECT_EQ(TMediaHook::UseCount("EXE "), before + 1);
        EXPECT_TRUE(TMediaHook::IsRouted("COURSE.BAG+A.WAV"));
        bag.Clear();
        bag.Clear(); // a second Clear removes nothing more
    }
    // Read after the bag's scope has ended, so its destructor, coming after two Clear calls, must
    // not remove a use again either.
    EXPECT_EQ(TMediaHook::UseCount("BAG "), before);
}

TEST(MediaHook, OpenNamesGiveItemAndOptions)
{
    // The part before ".BAG+" or ".EXE+" is read as hexadecimal: "10" gives 0x10, which is 16, and
    // "COURSE", not being a number, gives 0. Only the first plus sign after the extension splits
    // the name, so "sub+x.wav" stays whole. A name without such a part is the item itself.
    const struct
    {
        const char *name;
        const char *item;
        quint16 options;
    } rows[] = {
        {"0011.BAG+x.wav", "x.wav", 0x0011},
        {"/any/dir/COURSE.BAG+sub+x.wav", "sub+x.wav", 0},
        {"c:\\dir\\10.EXE+y.wav", "y.wav", 0x10},
        {"plain.wav", "plain.wav", 0},
    };
    for (const auto &row : rows) {
        QString item;
        // Starts at a value no row expects, so a row with options 0 fails if the call leaves the
        // variable untouched.
        quint16 options = 0xFFFF;
        TMediaHook::SplitOpenName(row.name, item, options);
        EXPECT_EQ(item, row.item) << row.name;
        EXPECT_EQ(options, row.options) << row.name;
    }
}

TEST(MediaHook, DeviceReadsItemsAndReportsMissingOnes)
{
    QTemporaryDir dir;
    TBaggage bag;
    TBaggageWriter writer;
    // The item is stored scrambled, so the writer has to use the key of the very bag that reads it
    // back.
    writer.SetScrambleKey(bag.ScrambleKey());
    writer.AddItem("VOICE.WAV", Pattern(5000, 4), true);
    writer.SaveToFile(dir.filePath("c.bag"));
    bag.Initialize("/BAG=" + dir.filePath("c.bag"));

    auto device = TMediaHook::OpenMedia("0010.BAG+VOICE.WAV", bag); // paged reads
    ASSERT_TRUE(device);
    EXPECT_EQ(device->size(), 5000);
    EXPECT_EQ(device->readAll(), Pattern(5000, 4));
    // The device stands at its end after readAll; seeking back must give bytes 1000 to 1009 of the
    // item, not the start of a page.
    ASSERT_TRUE(device->seek(1000));
    EXPECT_EQ(device->read(10), Pattern(5000, 4).mid(1000, 10));

    // In place before the failing open, so that the message raised by it is recorded.
    MessageRecorder recorder;
    QStringList labels;
    bag.SetCheckpointHook([&](const QString &text) { labels.append(text); });
    // A missing item gives an empty device and is reported twice: as one error message, and as a
    // checkpoint label that holds the same full text after a prefix.
    EXPECT_FALSE(TMediaHook::OpenMedia("COURSE.BAG+NONE.WAV", bag));
    const QString message = "TBaggageStream.Create failed (NONE.WAV)!\r\n";
    ASSERT_EQ(recorder.messages.size(), 1);
    EXPECT_EQ(recorder.messages[0].caption, "Baggage");
    EXPECT_EQ(recorder.messages[0].icon, MsgIcon::Error);
    EXPECT_TRUE(recorder.messages[0].text.startsWith(message));
    EXPECT_TRUE(labels.contains("Baggage.CreateStream @ MMIOProc\r\n" + recorder.messages[0].text));
}

} // namespace
