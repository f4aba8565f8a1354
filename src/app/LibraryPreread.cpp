#include "app/LibraryPreread.h"

#include "shell/CommandLine.h"
#include "shell/ConfigFile.h"
#include "shell/DataPaths.h"
#include "storage/PhraseFilePreread.h"

#include <QDir>
#include <QXmlStreamReader>

QStringList ListedPhraseFiles(const QString& configFile)
{
    // Runs on the read-ahead's worker: no QFile there.
    const std::optional<QByteArray> bytes = configFile.isEmpty() ? std::nullopt : vdkpf::ReadWholeFile(configFile);
    if (!bytes)
        return {};
    // The list of open files sits in the phrase file section's "Data" element.
    QStringList paths;
    QXmlStreamReader xml(*bytes);
    int dataDepth = -1;
    int depth = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (dataDepth < 0 && xml.name() == QLatin1String("Data"))
                dataDepth = depth;
            else if (dataDepth >= 0 && xml.name() == QLatin1String("location")) {
                const QString location = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
                --depth;
                if (QDir::isAbsolutePath(location) && !paths.contains(location))
                    paths << location;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (depth-- == dataDepth)
                break;
        }
    }
    return xml.hasError() ? QStringList() : paths;
}

void StartLibraryPreread(const TDataPathsInput& folders)
{
    const TDataPaths paths = SetupDataPaths(folders);
    const TCommandLineOptions options = ParseCommandLine(folders.Arguments, false, paths.PhraseDataFolder);
    if (options.Shutdown)
        return;
    vdkpf::StartPreread([paths, options] {
        return ListedPhraseFiles(ConfigLoadPath(options.ConfigPath, paths.UserDataFolder, paths.CommonDataFolder));
    });
}
