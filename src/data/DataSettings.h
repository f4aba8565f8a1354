// The settings the phrase nodes read, and the program-wide run-time flags
// they obey. The shell's settings object implements TDataSettings; tests
// point the accessor at their own instance.
#pragma once

#include <QString>

class TDataSettings {
public:
    virtual ~TDataSettings() = default;
    // Characters allowed before / after an abbreviation in the standard mode.
    virtual QString StandardLeftChars() const = 0;
    virtual QString StandardRightChars() const = 0;
    // The program-wide timing interval in milliseconds.
    virtual int GlobalTimingInterval() const = 0;
    // Content read from a file that keeps rows stays in memory: it is not read again when wanted.
    virtual bool KeepReadContent() const = 0;
    // The one account that passes every rights check. The shell keeps it at
    // the default; no switch may turn the logged-on user into it.
    virtual QString RootUserName() const = 0;
    // Plain phrases longer than this go through the clipboard; 1: every phrase does.
    virtual int TakeClbFrom() const { return 750; }
    // The longest popup hint, in characters.
    virtual int PopupHintLength() const { return 1024; }
    // The program-wide switches that forbid editing phrases and changing settings.
    virtual bool NoEdit() const { return false; }
    virtual bool NoSettings() const { return false; }
};

// The values the program starts with.
class TDefaultDataSettings : public TDataSettings {
public:
    QString StandardLeftChars() const override;
    QString StandardRightChars() const override;
    int GlobalTimingInterval() const override { return 750; }
    bool KeepReadContent() const override { return false; }
    QString RootUserName() const override;
};

// Program-wide flags of long operations, main thread only.
struct TDataFlags {
    bool Importing = false;         // nodes are being imported: they take fresh ids
    bool Merging = false;           // a merge runs: nothing is marked modified
    bool CleanExport = false;       // with Exporting: permissions are left out
    bool Exporting = false;
    bool OperationCanceled = false; // the wait window's Cancel was pressed
    bool ImportSkipSeparators = false;
    bool ImportingQdw = false;      // an archive of the old rich-text kind is imported
};

namespace vdkdata {

// The settings in force: the shell's object, or the defaults when none is set.
const TDataSettings& DataSettings();
// Points the accessor at `settings` (nullptr: the defaults); returns the previous one.
const TDataSettings* SetDataSettings(const TDataSettings* settings);

// The settings of the calling thread alone while it lives: the start-up
// read-ahead builds nodes with the defaults, never reading the shell's object
// while the main thread sets it up; what depends on a setting is settled when
// the nodes join the library.
class TThreadDataSettings {
public:
    explicit TThreadDataSettings(const TDataSettings* settings);
    ~TThreadDataSettings();
    TThreadDataSettings(const TThreadDataSettings&) = delete;
    TThreadDataSettings& operator=(const TThreadDataSettings&) = delete;

private:
    const TDataSettings* fPrevious;
};
// The values the program starts with.
const TDataSettings& DefaultDataSettings();

TDataFlags& DataFlags();

} // namespace vdkdata
