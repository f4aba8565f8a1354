// The generated phrase library the phrase-file benchmarks measure: Count phrases
// in folders of 100, each with an abbreviation and a text of assorted length.
#pragma once

#include "data/VdkPhrase.h"
#include "storage/CustomVdkFile.h"

namespace vdkbench {

// Fills File; each phrase text is Words repeated one to five times and its number.
inline void AddBenchPhrases(TCustomVdkFile& file, int count, const QString& words)
{
    TCustomVdkFolder* folder = nullptr;
    for (int i = 0; i < count; ++i) {
        if (i % 100 == 0)
            folder = file.RootFolder()->Add(vdkdt::Folder, QStringLiteral("Folder %1").arg(i / 100), QString(), true)->AsFolder();
        auto* phrase = static_cast<TVdkPhrase*>(folder->Add(vdkdt::Phrase, QStringLiteral("Phrase %1").arg(i), QString(), true));
        phrase->SetDataStream(words.repeated(1 + i % 5) + QString::number(i), QString(), QString(), nullptr, nullptr,
                              QString(), QString());
        phrase->SetAutotext(QStringLiteral("ab%1").arg(i));
    }
}

} // namespace vdkbench
