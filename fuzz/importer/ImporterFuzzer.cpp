// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

// Feeds arbitrary text to the library reader. Junk must end in a YAML error or
// append nothing; never a crash, a hang or another kind of exception. Whatever
// was taken in must then be written so that it reads back to the same library.
#include "library/ProgramExporter.h"
#include "library/TavroProgramModel.h"

#include <QLoggingCategory>

#include <yaml-cpp/exceptions.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char *what, const QByteArray &written)
{
    std::fprintf(stderr, "%s\n--- written library ---\n%s\n", what, written.constData());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The reader's trace and warning lines would cost more than the parsing.
    QLoggingCategory::setFilterRules(QStringLiteral("cyclora.*=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), static_cast<int>(size));
    TavroProgramModel model;
    try {
        ProgramExporter::importProgramLibraryFromText(text, model);
    } catch (const YAML::Exception &) {
        // A clear error is the right answer to junk; what was read before it stays.
    }

    const QByteArray written = ProgramExporter::libraryText(model);
    TavroProgramModel readBack;
    try {
        ProgramExporter::importProgramLibraryFromText(written, readBack);
    } catch (const YAML::Exception &error) {
        fail(error.what(), written);
    }
    if (readBack.count() != model.count())
        fail("the written library reads back with another number of protocols", written);
    if (ProgramExporter::libraryText(readBack) != written)
        fail("the written library reads back different", written);
    return 0;
}
