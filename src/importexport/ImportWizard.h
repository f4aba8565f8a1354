// The import wizard: finds the phrase collections of other programs, lets the
// user choose them (or browse for the files), and imports the chosen ones in
// one go. Four pages: welcome, sources, options, end.
#pragma once

#include "importexport/ImportSources.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>

class QCheckBox;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QStackedWidget;

// What the wizard asks the program to do on its last step.
// What the chosen imports brought: a line per source, and how many sources
// brought phrases and how many brought none.
struct TWizardOutcome {
    QStringList Lines;
    int Imported = 0;
    int Failed = 0;
};

struct TWizardRun {
    QString WordTemplate;  // empty: not chosen
    QString AHKPath;       // empty: not chosen
    QStringList GTXFiles;  // in the order they are imported
    QString DAPath;
    QStringList EspansoFiles;
    QStringList AutoKeyFolders;
    bool Optimize = false;
    bool DisAtext = false;
};

// The wizard offered at start: what the start-up timer does when it fires.
struct TWizardStartFacts {
    bool LibraryExists = false;
    bool Offer = false;          // the setting: offer the wizard at start
    bool Asked = false;          // the program was started with "-importwizard"
    bool Done = false;           // it was offered during this run already
    bool ExpansionHeld = false;  // expansion is held off for a moment (a load, a save)
    bool WriteAllowed = false;   // the library may be changed
};
enum class TWizardStart {
    Skip,    // nothing now, nothing later
    Retry,   // again in a moment
    Finish,  // counts as offered, shows nothing
    Show,    // counts as offered and shows
};
TWizardStart DecideWizardStart(const TWizardStartFacts& facts);

class TImportWizard : public QDialog {
public:
    TImportWizard(IImportSourceFinder& finder, QWidget* parent = nullptr);

    // Finds the sources and shows the wizard; nothing when none is found.
    // ALActive: learning from mail is possible; false when it was not shown.
    bool DoImportWizard(bool alActive, bool showNotAgainCheck);
    // Prepares the pages for the sources (what DoImportWizard does before showing).
    bool Prepare(const TImportSources& sources, bool alActive, bool showNotAgainCheck);
    // The handler of "Next >".
    void NextPage();
    int Page() const { return fPage; }
    int Blocked() const { return fBlocked; }
    bool FinishedOK() const { return fFinishedOK; }

    // Runs the chosen imports, a line per source saying what arrived from it;
    // learning from mail runs through LearnFromMail.
    std::function<TWizardOutcome(const TWizardRun& run)> RunImports;
    std::function<void()> LearnFromMail;
    // Asks for a file (browse buttons): title, default extension, filter text number.
    std::function<QString(const QString& defaultExt, int filterText, const QString& start)> ChooseFile;
    // Asks for a folder (AutoKey's browse button), starting in start.
    std::function<QString(const QString& start)> ChooseFolder;

    QStackedWidget* PageControl;
    QLabel* WelcomeLbl;
    QLabel* WelcomeDescLbl;
    QLabel* ActDescLbl;
    QGroupBox* AppsGroup;
    QCheckBox* WordCheck;
    QCheckBox* AHKCheck;
    QLabel* AHKLbl;
    QPushButton* AHKBrowseBtn;
    QCheckBox* GTXCheck;
    QLabel* GTXLbl;
    QPushButton* GTXBrowseBtn;
    QCheckBox* DACheck;
    QLabel* DALbl;
    QPushButton* DABrowseBtn;
    // The expanders of this system, in the group of the Windows ones.
    QCheckBox* EspansoCheck;
    QLabel* EspansoLbl;
    QPushButton* EspansoBrowseBtn;
    QCheckBox* AutoKeyCheck;
    QLabel* AutoKeyLbl;
    QPushButton* AutoKeyBrowseBtn;
    QGroupBox* LearnGroup;
    QCheckBox* OLCheck;
    QLabel* InfoLbl;
    QLabel* OptDescLbl;
    QCheckBox* DisAtextCheck;
    QLabel* DisAtextLbl;
    QCheckBox* OptimizeCheck;
    QLabel* OptLbl;
    QLabel* EndLbl;
    QLabel* FinishLbl;
    QCheckBox* NotAgainCheck;
    QPushButton* NextBtn;
    QPushButton* CancelBtn;

private:
    void SourceChecked(int which, QCheckBox* check, QLabel* label, QPushButton* browse, const QString& path,
                       bool exists);
    void UpdateSource(int which);
    void Browse(int which);
    void ShowPage();

    IImportSourceFinder& fFinder;
    TImportSources fSources;
    int fPage = 0;
    int fBlocked = 0;
    bool fFinishedOK = false;
    QList<bool> fMissing = {false, false, false, false, false};
};
