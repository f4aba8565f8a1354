#include "shell/LibraryHost.h"

#include "core/Exception.h"
#include "core/Logger.h"
#include "core/PhraseXMLWriter.h"
#include "shell/ConfigFile.h"
#include "shell/ShellServices.h"
#include "storage/PhraseFileFormat.h"
#include "storage/VdkMainFile.h"

#include <exception>

namespace {

// The version the list has always carried in the configuration.
const QString kListVersion = QStringLiteral("4.0.21");

// Plain-value mode for one writing, switched back also when writing fails.
class TPlainValues {
public:
    TPlainValues()
        : fOld(XMLPlain)
    {
        XMLPlain = true;
    }
    ~TPlainValues() { XMLPlain = fOld; }

private:
    bool fOld;
};

} // namespace

TLibraryHost::TLibraryHost(TVdkMainFile& library)
    : fLibrary(library)
{
}

void TLibraryHost::Attach(TConfigFile& config)
{
    config.DataLoaded = [this](const QString& xml) { ReadList(xml); };
    config.DataProvider = [this] { return ListXML(); };
}

void TLibraryHost::Install(TShellServices& services)
{
    services.OpenLibrary = [this] { Open(); };
    services.SaveModifiedFiles = [this] { SaveModifiedFiles(ForceSave && ForceSave()); };
    services.CloseLibrary = [this](bool forceSave) { SaveModifiedFiles(forceSave || (ForceSave && ForceSave())); };
}

void TLibraryHost::ReadList(const QString& xml)
{
    fStoredList = xml;
    fState = TState::Unreadable;
    // The configuration keeps an element it cannot parse back as nothing.
    if (xml.trimmed().isEmpty())
        throw EVdkXMLError(QStringLiteral("The list of open phrase files is damaged; it is kept as it is."), 0);
    TXMLParseResult result;
    try {
        result = fLibrary.LoadFromXML(xml);
    } catch (const EVdkException& e) {
        DoLog(QStringLiteral("The list of open phrase files could not be read: ") + e.Message(), TLogger::Exceptions);
        throw EVdkXMLError(QStringLiteral("The list of open phrase files could not be read; it is kept as it is.\r")
                               + e.Message(),
                           0);
    }
    if (result.HandlerErrors > 0) {
        // Part of the list did not read: writing the rest back would drop those files.
        DoLog(QStringLiteral("The list of open phrase files was read with errors and is kept as it is: ")
                  + result.FirstHandlerError,
              TLogger::Exceptions);
        return;
    }
    fState = TState::Owned;
}

void TLibraryHost::Open()
{
    if (fState == TState::NotRead) {
        // First start: an empty list, which gives the root its default files.
        try {
            fLibrary.LoadFromXML(QStringLiteral("<phrases></phrases>"));
            fState = TState::Owned;
        } catch (const EVdkException& e) {
            DoLog(QStringLiteral("The default phrase files could not be made: ") + e.Message(), TLogger::Exceptions);
        }
    }
    DoLog(QStringLiteral("Phrase files open: %1").arg(fLibrary.FilesCount()), TLogger::General);
}

QString TLibraryHost::ListXML() const
{
    if (fState != TState::Owned)
        return fStoredList;
    TPlainValues plain;
    return GenHeaderXML() + WriteXMLTag(QStringLiteral("version"), kListVersion) + fLibrary.ChildrenToXML()
         + GenFooterXML();
}

bool TLibraryHost::SaveModifiedFiles(bool forceSave)
{
    bool ok = true;
    for (TCustomVdkData* data : fLibrary.FileList()) {
        auto* file = dynamic_cast<TCustomVdkFile*>(data);
        if (!file)
            continue;
        QString failure;
        try {
            if (forceSave && !file->IsReadOnly())
                file->SetModified(true);
            if (!file->Modified())
                continue;
            if (!file->AcceptChanges(false, true))
                failure = file->LastError().isEmpty() ? QStringLiteral("not saved") : file->LastError();
        } catch (const EVdkException& e) {
            failure = e.Message();
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
        if (!failure.isEmpty()) {
            ok = false;
            DoLog(QStringLiteral("Phrase file \"%1\" not saved: %2").arg(file->Description(), failure),
                  TLogger::Exceptions);
        }
    }
    return ok;
}

void TLibraryHost::DoLog(const QString& text, int category) const
{
    if (Log)
        Log(text, category, true);
}
