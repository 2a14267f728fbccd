// SPDX-License-Identifier: MIT
// Whole program: bytes as a plan archive edited by the headless edit with the demo course (every
// plan reset, a property set on its top), then the written archive opened again the
// way the export opens it and turned into rows: faults between the reader, the editing, the
// writer and reading back show up here.
#include "fuzz_common.h"

#include "cli/headlesscommands.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QTemporaryDir &dir = fuzzcli::Setup();
    const QString input = dir.filePath(QStringLiteral("input.zip"));
    const QString output = dir.filePath(QStringLiteral("output.zip"));
    {
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    QFile::remove(output);
    const int code = RunEditCommand({input, QStringLiteral("-o"), output, QStringLiteral("--reset"),
                                     QStringLiteral("/"), QStringLiteral("--set"),
                                     QStringLiteral("/:QuickCheck=True")});
    if (code == 0) {
        QFile written(output);
        if (written.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = written.readAll();
            fuzzcli::OpenAsFile(reinterpret_cast<const uint8_t *>(bytes.constData()),
                                size_t(bytes.size()), ".zip");
        }
    }
    return 0;
}
