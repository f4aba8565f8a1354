/*
 * Builds the status line's texts from a snapshot of the editor's state and checks the splitter
 * against the layout limits; nothing is kept between calls. StatusBarText walks a chain of
 * conditions whose order is their precedence: the first that holds decides, even when its text is
 * empty. An empty text leads on to the statistics line. Wording comes from the translator by
 * number, with the values filled in by FormatText.
 */
#include "shell/StatusBar.h"

#include "controls/DialogRules.h"
#include "core/TextHelpers.h"
#include "core/Translator.h"

#include <cmath>

namespace vdkstatus {

namespace {

QString Text(int number, const QStringList& values = {})
{
    return vdkctl::FormatText(Translator().TranslateStr(number), values);
}

// Up to 60 characters stay as they are; both slashes are given as separators, so paths and URLs
// can be shortened alike.
QString ShortLocation(const QString& location)
{
    if (location.length() <= 60)
        return location;
    return vdk::ShortenText(location, 60, 8, 6, QStringLiteral("/\\"));
}

} // namespace

// Each unit is taken from what the larger one left over: 3725 gives 1 hour and 2 minutes, while
// 90061 gives 1 day and 1 hour, its last minute dropped. Under 60 the result is empty, so
// StatusBarText puts its own text there.
QString DurationText(int seconds)
{
    QString result;
    const int days = seconds / 86400;
    if (days > 0)
        result = QString::number(days) + QLatin1Char(' ') + Translator().TranslateStr(days == 1 ? 518 : 515);
    seconds %= 86400;
    const int hours = seconds / 3600;
    if (hours > 0) {
        if (!result.isEmpty())
            result += QStringLiteral(", ");
        result += QString::number(hours) + QLatin1Char(' ') + Translator().TranslateStr(hours == 1 ? 517 : 514);
    }
    seconds %= 3600;
    if (days == 0) {
        const int minutes = seconds / 60;
        if (minutes > 0) {
            if (!result.isEmpty())
                result += QStringLiteral(", ");
            result += QString::number(minutes) + QLatin1Char(' ') + Translator().TranslateStr(minutes == 1 ? 5967 : 516);
        }
    }
    return result;
}

QString FileReportWaitText(TFileReport report, bool libraryRoot, const QString& location)
{
    switch (report) {
    case TFileReport::StartLoad: return Text(953, {ShortLocation(location)});
    case TFileReport::StartSave: return Text(2941);
    // The library root's own end leaves the text its files gave.
    case TFileReport::EndLoad: return libraryRoot ? QString() : Text(2940);
    case TFileReport::EndSave: return libraryRoot ? QString() : Text(2941);
    }
    return {};
}

TStatusBarText StatusBarText(const TStatusBarInput& in)
{
    QString text;
    if (!in.StatusString.isEmpty()) {
        text = in.StatusString;
    } else if (!in.HasSelection) {
        // Leaves the text empty for the statistics line; the rules below can thus count on a
        // selected item.
        text.clear();
    } else if (!in.ReadProblem.isEmpty()) {
        // A read problem outranks the plain cache message, but the location is still named when a
        // cached copy is loaded.
        text = (in.CacheLoaded ? Text(2734, {ShortLocation(in.Location)}) : Text(335)) + QStringLiteral(" \u2014 ")
             + in.ReadProblem;
    } else if (in.CacheLoaded) {
        // Why the cached copy is used, when the store says.
        text = Text(2734, {ShortLocation(in.Location)});
        if (!in.Problem.isEmpty())
            text += QStringLiteral(" \u2014 ") + in.Problem;
    } else if (in.BlockReason == 5) {
        // A BlockReason that none of these branches names, 0 among them, falls through to the
        // rules further down.
        text = Text(853);
    } else if (in.BlockReason == 6) {
        text = Text(854);
    } else if (in.BlockReason == 7) {
        text = Text(866);
    } else if (in.BlockReason == 3 || in.BlockReason == 12) {
        text = Text(335);
    } else if (in.BlockReason == 14) {
        text = Text(2959, {ShortLocation(in.Location)});
    } else if (in.BlockReason == 11) {
        // The server may well have answered: the store says what went wrong.
        text = in.Problem.isEmpty() ? Text(2962, {ShortLocation(in.Location)}) : in.Problem;
    } else if (in.NetworkReadOnly) {
        text = Text(2735);
    } else if (in.Busy) {
        text = Text(2731, {in.BusyUser});
    } else if (in.ReadOnly) {
        text = Text(in.IsUrlFile ? 2739 : 2730, {ShortLocation(in.Location)});
    } else if (in.LockFailed) {
        // For a removed item the text stays empty and the statistics line shows; otherwise the
        // holder is named when known.
        text = in.ItemRemoved ? QString() : in.LockHolder.isEmpty() ? Text(2729) : Text(6720, {in.LockHolder});
    } else if (in.CanChange) {
        // The file kind is added to 2970, so kinds 0 to 5 use texts 2970 to 2975, which must keep
        // the order of the kinds. A single changeable item that is neither inactive nor a phrase
        // file matches nothing here and gets the statistics line.
        if (in.InactiveFolder)
            text = Text(2738);
        else if (in.IsPhraseFile)
            text = Translator().TranslateStr(2970 + in.FileKind) + QStringLiteral(": ") + in.CurrentFile;
        else if ((!in.ListView && in.SelectedCount >= 2) || (in.ListView && in.SelectedCount > 1))
            text = Text(2997, {QString::number(in.SelectedCount)});
    } else {
        // The item cannot be changed and no earlier rule gave a closer reason.
        text = Text(2733);
    }

    TStatusBarText result;
    // A message returns with both flags still false, so it is not clickable.
    if (!text.isEmpty()) {
        result.Text = QStringLiteral("  ") + text;
        return result;
    }
    result.StatusClear = true;
    result.StatsClickable = true;
    // The savings show, and open the statistics, from the first phrase on.
    const QString duration = in.TimeSaved < 60 ? Translator().TranslateStr(5968) : DurationText(int(in.TimeSaved));
    // With no phrases and 45 seconds saved, the folder path shows and is not clickable. With 3
    // phrases and 45 seconds, text 9 shows with text 5968 as its duration. With 3 phrases, 125
    // seconds and some money saved, text 5966 shows with 2 minutes and the amount.
    if (in.TotalPhrases <= 0 && in.TimeSaved < 61) {
        text = in.FolderPath;
        result.StatsClickable = false;
    } else if (in.MoneySaved > 0 && in.TimeSaved > 60) {
        // 4.5 with the currency "EUR" becomes "4.50 EUR"; without a currency no blank is added.
        const QString money = QString::number(in.MoneySaved, 'f', 2)
                              + (in.Currency.isEmpty() ? QString() : QLatin1Char(' ') + in.Currency);
        text = Text(5966, {QString::number(in.TotalPhrases), duration, money});
    } else {
        text = Text(9, {QString::number(in.TotalPhrases), duration});
    }
    result.Text = QStringLiteral("  ") + text;
    return result;
}

bool SplitterCanResize(int newSize, int windowWidth, double scale)
{
    // Both limits grow with the scale. At 1.5 they are 495 and 600, so in a window 1200 wide
    // newSize may run from 495 to 600, and in one narrower than 1095 no position is allowed.
    return newSize >= std::lround(MinLeftWidth * scale) && windowWidth - newSize >= std::lround(MinRestWidth * scale);
}

double SplitterPercent(int paneWidth, int windowWidth)
{
    // A window without width gives 0 instead of a division by zero; a pane of 330 in a window of
    // 1100 gives 30.
    return windowWidth > 0 ? paneWidth * 100.0 / windowWidth : 0;
}

} // namespace vdkstatus
