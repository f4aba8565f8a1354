// New phrases from what the user has at hand: the selection of the program
// being typed into (copied for us by the host), a forwarded file path, and
// the macros that stand for files, folders and web addresses. Names and
// addresses from outside are escaped before they go into a macro, so that a
// file called "x} {#run y}" can never smuggle a command into a phrase.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QMimeData;
class TCustomVdkData;
class TCustomVdkFolder;
class TNewPhraseDesc;
class TVdkMainFile;
class TVdkPhrase;

// Content captured from the clipboard or a drop.
struct TCapturedContent {
    QString Plain, RTF, HTML;
    QByteArray Picture;
    QString PictureExt; // with its dot
    QByteArray Document;
    bool IsEmpty() const
    {
        return Plain.isEmpty() && RTF.isEmpty() && HTML.isEmpty() && Picture.isEmpty() && Document.isEmpty();
    }
    // Characters of the three texts and bytes of picture and document.
    qint64 Size() const { return Plain.size() + RTF.size() + HTML.size() + Picture.size() + Document.size(); }
};

namespace vdkcapture {

// "http://", "https://" or "www." at the start, 9 characters at least, no blank or line break.
bool IsWebLink(const QString& text);
QString MakeUrlMacro(const QString& text);
// The first MaxLength characters of the plain text, control characters as
// blanks, trimmed; without plain text the name of the content's kind.
QString SuggestedDescription(const TCapturedContent& content, int maxLength);

// Clipboard content larger than this (characters and bytes together) is not cached.
constexpr qint64 MaxClipboardItemSize = 1048576;
// Content a password manager marked secret when it put it on the clipboard.
bool IsSecretClipboard(const QStringList& formats, const QByteArray& passwordManagerHint);
inline constexpr char PasswordManagerHintFormat[] = "x-kde-passwordManagerHint";
// The clipboard cache takes a new clipboard content: the same texts already
// cached move to the top, anything else becomes a new first phrase. Null when
// the content is empty or too large.
TVdkPhrase* AddClipboardItem(TCustomVdkFolder& cache, TCapturedContent content, bool trim, int maxDescLength,
                             const QString& owner);

} // namespace vdkcapture

// What the capture needs of the program around it.
class INewPhraseHost {
public:
    virtual ~INewPhraseHost() = default;
    // False while a file loads or saves, expansion is switched off or an insertion pastes.
    virtual bool CaptureAllowed() = 0;
    // Copies the selection of the window in front before the program's own and
    // reads the clipboard; the clipboard is given back afterwards when the
    // user asked for that. Empty content when nothing was selected.
    virtual TCapturedContent CopyTargetSelection() = 0;
    // Gives the focus back to the window the user was typing into.
    virtual void RestoreTargetFocus() = 0;
    virtual void ShowBalloon(const QString& text, int kind, int timeout) = 0;
    // Selects the item in the phrase tree, its folder expanded.
    virtual void SelectItem(TCustomVdkData* item) = 0;
    virtual void OpenEditor() = 0;
    virtual int MaxDescLength() = 0;
    // Dialog flag 0: ask for a description before a captured phrase is made.
    virtual bool ShowInsertDialog() = 0;
    virtual bool SimpleMode() = 0;
    virtual int LastFormat() = 0;
    // Only called when the last format is to be remembered.
    virtual void SetLastFormat(int format) = 0;
    virtual bool DoLastUsedFormat() = 0;
    virtual int LastFocusedControl() = 0;
    virtual void SetLastFocusedControl(int control) = 0;
    // Regular expressions may be given (hidden mode, or switched on).
    virtual bool RegExAllowed() = 0;
    // The application-list dialog over the two lists; false when cancelled.
    virtual bool EditAppLists(QString& allowed, QString& declined) = 0;
    // Switches the program between simple and expert mode; false when it did
    // not switch. Simple: the mode in force afterwards.
    virtual bool SwitchMode(bool& simple) = 0;
};

class TNewPhraseCapture {
public:
    TNewPhraseCapture(TVdkMainFile& library, INewPhraseHost& host);
    ~TNewPhraseCapture();
    TNewPhraseCapture(const TNewPhraseCapture&) = delete;
    TNewPhraseCapture& operator=(const TNewPhraseCapture&) = delete;

    // The new-phrase hotkey: the target's selection becomes a phrase of File
    // (the library root or null: the main phrase file).
    void NewPhraseFromTargetSelection(TCustomVdkFolder* file);
    // A phrase in Folder after After (null: at its end) from captured content;
    // null when nothing was made (refused change, cancelled dialog).
    TVdkPhrase* NewPhraseFromSelection(TCustomVdkFolder* folder, TCustomVdkData* after,
                                       const TCapturedContent& content);
    // Content dropped on the floating toolbar of Toolbar, on the row of Item
    // (null: on the toolbar itself). Files go to OnDropFiles into Item's
    // folder after Item (the toolbar's end); text, rich text and HTML become
    // a phrase there. False when the drop carried nothing to take.
    bool ToolDrop(TCustomVdkFolder* toolbar, TCustomVdkData* item, const QMimeData* data);
    std::function<void(const QStringList& files, TCustomVdkFolder* folder, TCustomVdkData* after)> OnDropFiles;
    // A forwarded path: a phrase whose text opens or inserts it.
    TVdkPhrase* NewPhraseFromFile(const QString& path, TCustomVdkFolder* file, TCustomVdkData* after);

    // The phrase made last, or the target file when nothing was copied.
    TCustomVdkData* LastNewItem() const { return fLastNewItem; }
    void ForgetItem(TCustomVdkData* item);
    // The dialog, made on first use and kept.
    TNewPhraseDesc& Dialog();

private:
    TCustomVdkFolder* TargetFile(TCustomVdkFolder* folder);
    void PrepareDialog(TCustomVdkFolder* folder);
    void ApplyDialog(TVdkPhrase* phrase);
    void Finish(TCustomVdkFolder* folder, TVdkPhrase* phrase);

    TVdkMainFile& fLibrary;
    INewPhraseHost& fHost;
    std::unique_ptr<TNewPhraseDesc> fDialog;
    TCustomVdkData* fLastNewItem = nullptr;
    bool fRunning = false;
};
