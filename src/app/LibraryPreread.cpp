#include "app/LibraryPreread.h"

#include "data/RootServices.h"
#include "shell/CommandLine.h"
#include "shell/ConfigFile.h"
#include "core/ConfigKeys.h"
#include "shell/DataPaths.h"
#include "storage/PhraseFileFormat.h"
#include "storage/PhraseFilePreread.h"

#include <QDir>
#include <QXmlStreamReader>

TPrereadSettings ReadPrereadSettings(const QString& configFile)
{
    // Runs on the read-ahead's worker: no QFile there.
    TPrereadSettings found;
    const std::optional<QByteArray> bytes = configFile.isEmpty() ? std::nullopt : vdkpf::ReadWholeFile(configFile);
    if (!bytes)
        return found;
    // The list of open files sits in the phrase file section's "Data" element;
    // the limit is a key of its own section, wherever that comes.
    const TConfigKey& limitKey = vdkcfg::ConfigKeys()[int(TCfgId::MaxPhraseDocumentMB)];
    const QString limitSection = QString(limitKey.Section).remove(QLatin1Char(' '));
    QStringList paths;
    bool listDone = false;
    QXmlStreamReader xml(*bytes);
    QStringList open; // the names of the elements around the reader
    int dataDepth = -1;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (dataDepth >= 0 && xml.name() == QLatin1String("location")) {
                const QString location = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
                if (QDir::isAbsolutePath(location) && !paths.contains(location))
                    paths << location;
                continue;
            }
            if (!open.isEmpty() && open.last() == limitSection && xml.name() == limitKey.Name) {
                bool ok = false;
                const qint64 mb = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed().toLongLong(&ok);
                if (ok && mb >= limitKey.Min && mb <= limitKey.Max)
                    found.MaxDocumentMB = int(mb);
                continue;
            }
            open << xml.name().toString();
            if (dataDepth < 0 && !listDone && xml.name() == QLatin1String("Data"))
                dataDepth = int(open.size());
        } else if (token == QXmlStreamReader::EndElement) {
            if (int(open.size()) == dataDepth) {
                dataDepth = -1;
                listDone = true;
                found.Files = paths;
            }
            if (!open.isEmpty())
                open.removeLast();
        }
    }
    return found;
}

QStringList ListedPhraseFiles(const QString& configFile)
{
    return ReadPrereadSettings(configFile).Files;
}

void StartLibraryPreread(const TDataPathsInput& folders)
{
    const TDataPaths paths = SetupDataPaths(folders);
    const TCommandLineOptions options = ParseCommandLine(folders.Arguments, false, paths.PhraseDataFolder);
    if (options.Shutdown)
        return;
    // The worker builds the trees too; the rights checks there ask about the
    // user, whom only this thread may look up before Qt is started.
    vdkpf::StartPreread([paths, options] {
        const TPrereadSettings settings
            = ReadPrereadSettings(ConfigLoadPath(options.ConfigPath, paths.UserDataFolder, paths.CommonDataFolder));
        // The files are inflated under the user's limit, not the default one.
        if (settings.MaxDocumentMB)
            vdkpf::SetMaxDocumentBytes(qint64(*settings.MaxDocumentMB) << 20);
        return settings.Files;
    }, vdkdata::CurrentUserIdentity());
}
