// The editor window's status line: the first rule that applies gives the text
// (the selected item's file state, the selection, else the statistics line),
// and the window's layout limits. Plain functions, tested as tables.
#pragma once

#include <QString>

namespace vdkstatus {

// "3 days", "1 day, 2 hours", "5 hours, 1 minutes"; seconds below a minute are not shown,
// and minutes only when there are no days.
QString DurationText(int seconds);

struct TStatusBarInput {
    QString StatusString{};      // a wait or progress text: wins
    bool HasSelection = false;
    // The selected item's file.
    bool CacheLoaded = false;
    QString ReadProblem{};       // why its stored copy cannot be read now
    QString Location{};          // the file's location (path or URL)
    int BlockReason = 0;
    QString Problem{};           // why its stored copy is not open, when its store knows
    bool NetworkReadOnly = false; // a network file this user may not write
    bool Busy = false;
    QString BusyUser{};
    bool ReadOnly = false;
    bool IsUrlFile = false;
    bool LockFailed = false;
    bool ItemRemoved = false;
    QString LockHolder{};         // who has the item open, where known
    bool CanChange = true;
    bool InactiveFolder = false; // the item, or a folder above it, is inactive
    bool IsPhraseFile = false;   // an ordinary phrase file (not a special file)
    int FileKind = 0;            // 0 local .. 5 Dropbox
    QString CurrentFile{};         // the path the file is read from
    int SelectedCount = 0;       // items selected in the view in use
    bool ListView = false;
    // The statistics line.
    int TotalPhrases = 0;
    double TimeSaved = 0;  // seconds
    double MoneySaved = 0;
    QString Currency{};
    QString FolderPath{};    // the selected item's folder path, " » " joined
};

struct TStatusBarText {
    QString Text{};           // as shown: two blanks before it
    bool StatusClear = false;
    bool StatsClickable = false; // a click opens the statistics
};
TStatusBarText StatusBarText(const TStatusBarInput& in);

// What a phrase file reports while it loads or saves.
enum class TFileReport { StartLoad, EndLoad, StartSave, EndSave };
// The wait text the report gives the status line (the location of the file is
// shortened); empty: the text stays as it is.
QString FileReportWaitText(TFileReport report, bool libraryRoot, const QString& location);

// Layout limits at 96 dots per inch.
constexpr int MinLeftWidth = 330, MinRestWidth = 400;
// The splitter may stand at newSize in a window that wide.
bool SplitterCanResize(int newSize, int windowWidth, double scale);
// The left pane's width as a percentage of the window (SplX).
double SplitterPercent(int paneWidth, int windowWidth);

} // namespace vdkstatus
