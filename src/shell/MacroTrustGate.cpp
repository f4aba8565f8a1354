/*
 * Holds back a phrase whose guarded macros are not all trusted and collects the user's consent at
 * a later moment. MayRun refuses, keeps the file's key in fWaiting and sends a notice; Ask, called
 * with a key or through AskWaiting, lists the file's untrusted macros and records a yes in fTrust.
 * One key waits at a time, so a later refusal replaces an earlier one.
 */
#include "shell/MacroTrustGate.h"

#include "controls/DialogRules.h"
#include "controls/DialogService.h"
#include "controls/VdkDialogs.h"
#include "core/Logger.h"
#include "core/Translator.h"
#include "data/GuardedMacros.h"
#include "data/VdkPhrase.h"
#include "storage/CustomVdkFile.h"

namespace {

QString Text(int id)
{
    return Translator().TranslateStr(id);
}

// The location is added in brackets only when it is set and differs from the root folder's
// description, so a file described by its own location is not named twice.
QString FileName(const TCustomVdkFile& file)
{
    const QString location = file.GetLocation();
    const QString description = file.RootFolder()->Description();
    return location.isEmpty() || location == description ? QStringLiteral("\"%1\"").arg(description)
                                                         : QStringLiteral("\"%1\" (%2)").arg(description, location);
}

} // namespace

bool TMacroTrustGate::MayRun(TCustomVdkPhrase* phrase)
{
    auto* p = dynamic_cast<TVdkPhrase*>(phrase);
    // A null pointer or a phrase of another class fails the cast and is let through, so the trust
    // check concerns TVdkPhrase objects only.
    if (!p)
        return true;
    const QStringList untrusted = fTrust.Untrusted(*p);
    if (untrusted.isEmpty())
        return true;
    const TCustomVdkFile* file = vdk::FileOf(p);
    // A phrase without a file gives an empty key: it is still refused and the notice still goes
    // out, but fWaiting stays as it was.
    const QString key = file ? TMacroTrust::FileKey(*file) : QString();
    // The macros are the phrase's own text: only how many goes to the log.
    DebugLog().Add(QStringLiteral("A phrase was not run: %1 of its macros act outside the text and are not trusted")
                       .arg(untrusted.size()),
                   false, TLogger::Data);
    if (file)
        fWaiting = key;
    if (Notify)
        Notify(vdkctl::FormatText(Text(7300), {p->Description(), file ? FileName(*file) : QString()}), key);
    return false;
}

void TMacroTrustGate::WrittenHere(TVdkPhrase& phrase, const QStringList& before)
{
    const TCustomVdkFile* file = vdk::FileOf(&phrase);
    if (!file)
        return;
    QStringList written;
    // Only macros missing from before become trusted. With before holding A and the stored phrase
    // holding A and B, just B is recorded, so saving an edit does not approve what the phrase
    // already contained.
    for (const QString& text : TMacroTrust::PhraseTexts(phrase))
        for (const QString& macro : vdkdata::GuardedMacros(text))
            if (!before.contains(macro))
                written.append(macro);
    if (!written.isEmpty())
        fTrust.Trust(TMacroTrust::FileKey(*file), written);
}

QString TMacroTrustGate::QuestionText(const QString& fileName, const QStringList& macros)
{
    constexpr int kShownMacros = 15;
    constexpr int kShownLength = 160;
    QStringList lines;
    // A macro of 161 characters is cut to 159 plus the ellipsis, 160 in all; one of exactly 160
    // stays whole.
    for (const QString& macro : macros.mid(0, kShownMacros))
        lines.append(macro.size() > kShownLength ? macro.left(kShownLength - 1) + QChar(0x2026) : macro);
    // 20 macros give 15 lines and a last one that counts the other 5.
    if (macros.size() > kShownMacros)
        lines.append(vdkctl::FormatText(Text(7303), {QString::number(macros.size() - kShownMacros)}));
    return vdkctl::FormatText(Text(7301), {fileName, lines.join(u'\n')});
}

bool TMacroTrustGate::Ask(const QString& fileKey)
{
    // Cleared before the question opens, so after a No, or when the file is gone, AskWaiting stays
    // quiet until MayRun refuses again.
    if (fWaiting == fileKey)
        fWaiting.clear();
    TCustomVdkFile* file = FindFile ? FindFile(fileKey) : nullptr;
    if (!file)
        return false;
    // Collected from the whole file, not just the refused phrase, so one yes covers all the macros
    // the question is about.
    QStringList untrusted;
    for (const QString& macro : TMacroTrust::FileMacros(*file))
        if (!fTrust.IsTrusted(fileKey, macro))
            untrusted.append(macro);
    if (untrusted.isEmpty())
        return true;
    if (DialogService().MessageBox(nullptr, QuestionText(FileName(*file), untrusted), Text(7302),
                                   vdkdlg::MB_YESNO | vdkdlg::MB_ICONWARNING | vdkdlg::MB_DEFBUTTON2)
        != vdkdlg::IDYES)
        return false;
    QString error;
    if (!fTrust.Trust(fileKey, untrusted, &error))
        DialogService().MessageBox(nullptr, vdkctl::FormatText(Text(7304), {error}), Text(7302),
                                   vdkdlg::MB_OK | vdkdlg::MB_ICONWARNING);
    return true;
}

void TMacroTrustGate::AskWaiting()
{
    // A copy: the question clears what waits.
    if (const QString waiting = fWaiting; !waiting.isEmpty())
        Ask(waiting);
}
