/*
 * Turns the command line, the environment and the program's location into one set of folders.
 * SetupDataPaths first settles the layout flags and then fills the folders from a single branch,
 * so fields that branch leaves alone stay empty. ToProgramFolders hands the result on under the
 * field names of TProgramFolders. ReadProgramName is independent of all this and needs only the
 * program's folder.
 */
#include "shell/DataPaths.h"

#include <QFile>

namespace {

// An empty folder stays empty: adding the slash would turn "none" into the root "/".
QString WithSlash(const QString& folder)
{
    return folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// The folder two levels above Folder ("P/App/Vdk/" gives "P/").
QString TwoLevelsUp(const QString& folder)
{
    QString path = folder;
    // Trailing slashes go first, or the first cut would remove only the slash and no folder level.
    // "/App/Vdk/" becomes "/App", then empty, and the final slash makes it "/".
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    for (int i = 0; i < 2; ++i) {
        const int cut = path.lastIndexOf(QLatin1Char('/'));
        path = cut < 0 ? QString() : path.left(cut);
    }
    return path + QLatin1Char('/');
}

const QString ProductFolder = QStringLiteral("Vondraskellin/");
const QString TempFolderName = QStringLiteral("VondraskellinTemp/");

} // namespace

// DesktopFolder receives ReportFolder, which in the installed layout is the private data folder.
// TempDataFolder is the program's own subfolder and TempFolder its parent.
TProgramFolders TDataPaths::ToProgramFolders() const
{
    TProgramFolders f;
    f.CommonAppDataFolder = CommonAppDataPath;
    f.UserAppDataFolder = UserAppDataPath;
    f.CommonDataFolder = CommonDataFolder;
    f.UserDataFolder = UserDataFolder;
    f.CommonStartupFolder = CommonStartupFolder;
    f.UserStartupFolder = UserStartupFolder;
    f.DesktopFolder = ReportFolder;
    f.DocumentsDataFolder = PhraseDataFolder;
    f.TempDataFolder = ProgramTempFolder;
    f.TempFolder = TempPath;
    return f;
}

TDataPaths SetupDataPaths(const TDataPathsInput& input)
{
    const auto env = [&input](const char* name) {
        return input.Environment ? input.Environment(name) : qEnvironmentVariable(name);
    };
    TDataPaths p;
    p.doU3 = !env("U3_DEVICE_SERIAL").isEmpty();
    if (p.doU3) {
        p.fDoPortable = true;
    } else {
        p.fDoPortable = input.ExeOnRemovableDrive;
        // The loop runs to the end and clears no flag, so -PortableApps wins over -portable in
        // either order.
        for (const QString& arg : input.Arguments) {
            if (arg.compare(QLatin1String("-PortableApps"), Qt::CaseInsensitive) == 0)
                p.doPortableApps = p.fDoPortable = true;
            else if (arg.compare(QLatin1String("-portable"), Qt::CaseInsensitive) == 0)
                p.fDoPortable = true;
        }
    }

    const QString exe = WithSlash(input.ExeFolder);
    if (p.doU3) {
        const QString appData = WithSlash(env("U3_APP_DATA_PATH"));
        const QString documents = env("U3_DEVICE_DOCUMENT_PATH");
        p.UserDataFolder = p.ReportFolder = p.TempPath = appData;
        // Without a documents path the folder stays empty instead of becoming the relative
        // "Vondraskellin/".
        p.PhraseDataFolder = documents.isEmpty() ? QString() : WithSlash(documents) + ProductFolder;
    } else if (p.doPortableApps) {
        const QString data = TwoLevelsUp(exe) + QStringLiteral("Data/");
        p.UserDataFolder = p.ReportFolder = p.TempPath = data;
        p.PhraseDataFolder = WithSlash(input.ExeMountPoint) + QStringLiteral("Documents/") + ProductFolder;
    } else if (p.fDoPortable) {
        p.UserDataFolder = p.ReportFolder = p.TempPath = p.PhraseDataFolder = exe;
    } else {
        const TProgramFolders f = input.InstalledFolders ? input.InstalledFolders() : TProgramFolders::Installed();
        p.CommonAppDataPath = f.CommonAppDataFolder;
        p.UserAppDataPath = f.UserAppDataFolder;
        p.CommonDataFolder = f.CommonDataFolder;
        p.UserDataFolder = f.UserDataFolder;
        p.CommonStartupFolder = f.CommonStartupFolder;
        p.UserStartupFolder = f.UserStartupFolder;
        // The debug log and error reports may quote the user's data: they stay in
        // the private data folder rather than on the desktop.
        p.ReportFolder = f.UserDataFolder;
        p.PhraseDataFolder = f.DocumentsDataFolder;
        p.TempPath = f.TempDataFolder;
    }
    // An empty TempPath must not yield a relative temporary folder.
    if (!p.TempPath.isEmpty())
        p.ProgramTempFolder = p.TempPath + TempFolderName;
    return p;
}

QString ReadProgramName(const QString& exeFolder)
{
    QFile file(WithSlash(exeFolder) + QStringLiteral("prglabel.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("Vondraskellin");
    // An existing but empty file gives an empty name; the default covers only a file that can't be
    // opened.
    QByteArray line = file.readLine(4096);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}
