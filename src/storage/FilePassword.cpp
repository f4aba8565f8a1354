/*
 * Turns file passwords into their stored form and back, decides when a load must ask and what a
 * merge does about a differing password, and runs the asking and changing for one file. CheckLoad
 * takes what a load read into fHeld and, when MustAskFilePassword says so, calls Ask, which loops
 * in DoCheckPassWord until the answer matches or is cancelled. Change replaces fHeld and saves,
 * putting the old form and flags back when the save fails. DecidePasswordMerge only judges two
 * settings and changes neither.
 */
#include "storage/FilePassword.h"

#include "core/BuiltInKeys.h"
#include "core/Exception.h"
#include "core/PhraseXMLWriter.h"
#include "core/Scrambler.h"
#include "core/TextFormat.h"
#include "core/Translator.h"
#include "data/RootServices.h"
#include "storage/CustomVdkFile.h"
#include "storage/ExtendedFile.h"
#include "storage/FileQuestions.h"
#include "storage/FileServices.h"

#include <QEventLoop>
#include <QTimer>

namespace vdk {

namespace {
QString Key() { return BuiltInKey(TBuiltInKey::PhraseFilePassword); }
} // namespace

QString EncryptFilePassword(const QString& password)
{
    if (password.isEmpty())
        return {};
    // Latin-1 gives one byte for each scrambled character, which DecryptFilePassword relies on
    // when it turns the bytes back into text.
    return EncodeXMLValue(ScrambleStr(password, Key()).toLatin1());
}

QString DecryptFilePassword(const QString& stored)
{
    if (stored.trimmed().isEmpty())
        return {};
    // fromBase64 skips characters outside its alphabet, so the line breaks of the stored form need
    // no removal first.
    const QByteArray scrambled = QByteArray::fromBase64(stored.toLatin1());
    try {
        return UnscrambleStr(QString::fromLatin1(scrambled), Key());
    } catch (const EVdkException&) {
        return {};
    }
}

bool FilePasswordMatches(const QString& stored, const QString& entered)
{
    const QString plain = DecryptFilePassword(stored);
    // An empty plain text means no password or an unreadable form. It must not match, or an empty
    // entry would pass for either.
    return !plain.isEmpty() && plain == entered;
}

} // namespace vdk

bool MustAskFilePassword(const TPasswordAskModes& modes, const QString& oldStored, const QString& stored,
                         bool checkOnStart)
{
    if (stored.isEmpty())
        return false;
    // With AskIfOnStart set, a password whose on-start flag is off goes unasked, even when
    // AskForPassword is set.
    const bool wanted = modes.AskForPassword || (modes.AskIfNotSame && stored != oldStored);
    return wanted && (!modes.AskIfOnStart || checkOnStart);
}

TPasswordMerge DecidePasswordMerge(const TPasswordSettings& loaded, const TPasswordSettings& stored,
                                   TDateTime syncedDate, TDateTime loadedFileDate)
{
    // Dates as the files write them: values that differ beyond that are the same date.
    const auto text = [](TDateTime d) { return QString::number(d, 'g', 15); };
    // A file's time comes from a coarser clock than the password's date, and
    // may even lie before it: the date known from the last load or save tells
    // for certain whether this copy changed its own password since.
    const bool changedHere = syncedDate >= 0 ? text(loaded.Date) != text(syncedDate) : loaded.Date >= loadedFileDate;
    // Example with syncedDate -1 and loadedFileDate 12: a loaded date of 12 counts as changed here
    // and gives Keep; with 10 the decision goes on, unless the stored date is 10 too.
    if (text(loaded.Date) == text(stored.Date) || changedHere)
        return TPasswordMerge::Keep;
    if (!loaded.Stored.isEmpty() && stored.Stored.isEmpty())
        return TPasswordMerge::AskRemoval;
    // Line breaks inside a stored form do not make another password.
    const auto form = [](QString stored) { return stored.remove(QLatin1Char('\r')).remove(QLatin1Char('\n')); };
    // Two empty forms are equal as well, so copies without a password end here and nobody is
    // asked.
    if (form(loaded.Stored) == form(stored.Stored))
        return TPasswordMerge::TakeSettings;
    return TPasswordMerge::AskChange;
}

namespace {

QString Text(int n) { return Translator().TranslateStr(n); }

// Waits while the event loop runs, so that the program stays responsive.
void PumpedWait(int ms)
{
    if (ms <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    // User input is held back until the loop ends; timers and other events still run.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

QString TFilePassword::Plain() const
{
    return vdk::DecryptFilePassword(fHeld.Stored);
}

void TFilePassword::CheckLoad(const TPasswordEntry& entry)
{
    // Kept aside before fHeld is overwritten, since AskIfNotSame compares the two; Ask then checks
    // the entry against the new form.
    const QString old = fHeld.Stored;
    fHeld.Stored = entry.EncryptedPassword;
    fHeld.OnStart = entry.CheckOnStart;
    fHeld.OnOpen = entry.CheckOnOpen;
    if (MustAskFilePassword(AskModes, old, fHeld.Stored, fHeld.OnStart) && !Ask(QString(), false)) {
        if (fFile.Events.OnPasswordFailed)
            fFile.Events.OnPasswordFailed(&fFile);
        throw EVdkPassError(Text(2853));
    }
}

bool TFilePassword::Ask(const QString& prompt, bool canReset)
{
    if (fHeld.Stored.isEmpty())
        return true;
    bool doReset = false;
    if (!DoCheckPassWord(fHeld.Stored, prompt, fFile.GetCurrentFile(true), canReset, doReset))
        return false;
    // The file was blocked for want of this password. The modes are cleared before loading again,
    // so that MustAskFilePassword answers no and the user is not asked twice.
    if (fFile.BlockReason() == vdkbr::NoPassword) {
        AskModes = TPasswordAskModes();
        fFile.Load();
    }
    // The empty password removes the check and saves the file. The notice appears only when that
    // worked, while Ask returns true either way.
    if (doReset && Change(QString(), false, false))
        vdkstorage::FileQuestions().Tell(TFileNotice::Information, Text(1918), Text(837));
    return true;
}

bool TFilePassword::DoCheckPassWord(const QString& stored, const QString& prompt, const QString& desc,
                                    bool canReset, bool& doReset)
{
    doReset = false;
    const QString label = prompt.isEmpty() ? desc : prompt;
    bool warn = false;
    for (;;) {
        const TFilePasswordReply answer = vdkstorage::FileQuestions().AskFilePassword(label, warn, canReset);
        if (!answer.Given)
            return false;
        if (vdk::FilePasswordMatches(stored, answer.Password)) {
            doReset = canReset && answer.DisableCheck;
            return true;
        }
        // Slows down guessing.
        PumpedWait(vdkstorage::FileServices().WrongPasswordDelay());
        warn = true;
    }
}

bool TFilePassword::Change(const QString& password, bool onStart, bool onOpen)
{
    // A password needs at least one occasion to be asked for; a removal passes with both flags
    // false.
    if (fFile.IsReadOnly() || (!password.isEmpty() && !onStart && !onOpen))
        return false;
    const QString oldPwd = fHeld.Stored;
    const bool oldStart = fHeld.OnStart, oldOpen = fHeld.OnOpen;
    fHeld.Date = vdk::NowUTC();
    if (!password.isEmpty()) {
        fHeld.Stored = vdk::EncryptFilePassword(password);
        fHeld.OnStart = onStart;
        fHeld.OnOpen = onOpen;
    } else {
        fHeld.Stored.clear();
        fHeld.OnStart = fHeld.OnOpen = false;
    }
    fFile.SetModified(true);
    const bool result = fFile.Save();
    if (result) {
        fFile.SetModified(false);
        // A protected special file keeps its items.
        if (auto* special = dynamic_cast<TExtendedFile*>(&fFile))
            special->SetClearOnExit(false);
    } else {
        fHeld.Stored = oldPwd;
        fHeld.OnStart = oldStart;
        fHeld.OnOpen = oldOpen;
    }
    TVdkRootServices* services = fFile.RootFolder()->Root();
    if (services && services->Events().OnDataUpdated)
        services->Events().OnDataUpdated(fFile.RootFolder());
    return result;
}
