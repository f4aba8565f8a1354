// Feeds arbitrary bytes to the phrase-file loader as a file of the library
// would read them from disk: the archive (comment, password entry, picture and
// document entries, the document) or a bare XML document, then the tree the
// document describes, with its abbreviations and hotkeys registered. Any crash,
// sanitizer report or hang is a fault; a refused file is not.
//
// VDK_FUZZ_WRITE_SEEDS=<folder> writes a few files of the program's own into
// the folder and ends: scripts/fuzz makes its seed corpus so.
#include "controls/FakeDialogService.h"
#include "data/VdkPhrase.h"
#include "storage/CustomVdkFile.h"
#include "storage/FileServices.h"
#include "storage/VdkFile.h"

#include "../tests/storage/FakeRoot.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

class TQuietServices : public TFileServices {
public:
    int WrongPasswordDelay() const override { return 0; }
};

// The loader's own entry points, as a local file's load runs them after reading the bytes.
class TFuzzFile : public TVdkFile {
public:
    explicit TFuzzFile(TFakeRoot* root) : TVdkFile(root, nullptr, root, QString(), QString()) {}
    bool LoadBytes(const QByteArray& bytes)
    {
        return RunLoadFrame([&] { ReadContainerBytes(bytes); }, false);
    }
    QByteArray Document() { return MainEntryBytes(); }
};

struct TFileDeleter {
    void operator()(TCustomVdkFile* f) const { TCustomVdkData::Free(f->RootFolder()); }
};

TVdkPhrase* addPhrase(TCustomVdkFolder* folder, const char* name, const QString& text, const char* autotext)
{
    auto* phrase = static_cast<TVdkPhrase*>(folder->Add(vdkdt::Phrase, QString::fromLatin1(name), QString(), true));
    phrase->SetDataStream(text, QString(), QString(), nullptr, nullptr, QString(), QString());
    if (autotext)
        phrase->SetAutotext(QString::fromLatin1(autotext));
    return phrase;
}

void writeSeeds(const QString& folder, TFakeRoot& root)
{
    QDir().mkpath(folder);
    std::unique_ptr<TFuzzFile, TFileDeleter> file(new TFuzzFile(&root));
    file->RootFolder()->SetDescription(QStringLiteral("Seeds \u00e9"));
    auto* greetings = file->RootFolder()->Add(vdkdt::Folder, QStringLiteral("Greetings"), QString(), true)->AsFolder();
    greetings->Add(vdkdt::Folder, QStringLiteral("Formal <&>"), QString(), true);
    // Phrases sharing an abbreviation, a multi-line one, a picture and a document.
    addPhrase(greetings, "sig one", QStringLiteral("Best regards\r\nAnn"), "sig");
    addPhrase(greetings, "sig two", QStringLiteral("Cheers"), "sig");
    addPhrase(file->RootFolder(), "sig three", QStringLiteral("Yours \u20ac \U0001F600"), "sig");
    const QByteArray picture("\x89PNG\r\n\x1a\n picture bytes");
    const QByteArray document(300, 'd');
    static_cast<TVdkPhrase*>(file->RootFolder()->Add(vdkdt::Phrase, QStringLiteral("logo"), QString(), true))
        ->SetDataStream(QString(), QString(), QString(), &picture, nullptr, QStringLiteral(".png"), QString());
    static_cast<TVdkPhrase*>(file->RootFolder()->Add(vdkdt::Phrase, QStringLiteral("doc"), QString(), true))
        ->SetDataStream(QString(), QString(), QString(), nullptr, &document, QString(), QString());
    QByteArray archive;
    if (!file->BuildZipStream(archive))
        std::abort();
    auto write = [&](const char* name, const QByteArray& bytes) {
        QFile out(folder + QLatin1Char('/') + QLatin1String(name));
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            std::abort();
    };
    write("seed-archive.vkp", archive);
    write("seed-document.xml", file->Document());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication app(*argc, *argv);
    static TQuietServices services;
    vdkstorage::SetFileServices(&services);
    vdkstorage::RegisterFileClasses();
    vdkdata::RegisterPhraseClasses();
    if (const char* seeds = std::getenv("VDK_FUZZ_WRITE_SEEDS")) {
        TFakeDialogService dialogs;
        TFakeRoot root;
        writeSeeds(QString::fromLocal8Bit(seeds), root);
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    TFakeDialogService dialogs; // every question is cancelled
    TFakeRoot root;
    std::unique_ptr<TFuzzFile, TFileDeleter> file(new TFuzzFile(&root));
    (void)file->LoadBytes(bytes);
    return 0;
}
