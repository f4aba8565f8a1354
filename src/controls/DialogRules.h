// The decisions of the phrase, file and program dialogs as plain functions:
// the generated-autotext preview, the password dialog's enabling rule and the
// application restriction's title pattern.
#pragma once

#include <QString>
#include <QStringList>

namespace vdkctl {

// With first > 0: the first `first` characters of every blank-separated word
// (eachWord) or of the whole text; then, with last > 0, the last `last`
// characters when nothing was taken from the front or enough is left behind it.
QString GenerateAbbreviation(const QString& text, int first, bool eachWord, int last);

struct TPassEditState {
    bool ChecksEnabled = false;
    bool OkEnabled = false;
};
TPassEditState PassEditState(const QString& password, const QString& confirmation, bool checkOnStart,
                             bool checkOnOpen);

// " \"title\"" or " \"*title*\"" (partial); empty unless a specific, non-empty title is chosen.
QString AppTitlePattern(bool specificTitle, const QString& title, bool partial);

// The format's "%s" and "%d" placeholders replaced by the values in order.
QString FormatText(const QString& format, const QStringList& values);

} // namespace vdkctl

namespace vdkdlg {
// Further modal results the file dialogs answer with.
constexpr int mrRetry = 4, mrIgnore = 5, mrYesToAll = 10;
} // namespace vdkdlg
