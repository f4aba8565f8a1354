// The interface translator: texts by number in the current language. Widget
// trees get their texts through controls/FormTranslator.h.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QObject;
class TFTLanguage;

// A string table holding the texts of one or more languages. String 0 lists the
// languages as "Name|Base:Number;" entries; text n of a language is string Base + n.
class TLanguageLibrary {
public:
    virtual ~TLanguageLibrary() = default;
    // The string with that id, or a null QString when there is none. May throw
    // when the table cannot be read; the translator reports that and goes on.
    virtual QString String(qint64 id) const = 0;
};

// The table built into the program (src/lang): one language, English, number 9.
std::shared_ptr<const TLanguageLibrary> BuiltinLanguageLibrary();

// A widget made of parts that translates them itself (the hotkey edit). The
// translator takes its text number from here instead of "vdkTag".
class TTranslatableComposite {
public:
    virtual ~TTranslatableComposite() = default;
    virtual int TranslationNumber() const = 0;
    // The hint found through the text's "{HINT}" part, for the composite's own key box.
    virtual void SetTranslatedHint(const QString& hint) = 0;
    virtual void TranslateParts(TFTLanguage& translator) = 0;
};

class TFTLanguage {
public:
    // The dynamic property that holds a widget's, action's or menu's text number.
    static constexpr const char* TagProperty = "vdkTag";
    // A QGroupBox with this property set to true is a radio group: its caption is
    // text Tag and its i-th QRadioButton (child order) text Tag + i + 1.
    static constexpr const char* RadioGroupProperty = "vdkRadioGroup";
    // Texts are read up to this many characters; longer ones are cut.
    static constexpr int MaxTextLength = 1024;

    explicit TFTLanguage(std::shared_ptr<const TLanguageLibrary> source = {});
    TFTLanguage(const TFTLanguage&) = delete;
    TFTLanguage& operator=(const TFTLanguage&) = delete;

    // Replaces the string table and re-reads its language list. A null source
    // leaves no languages ("Source Dll not Found!"); forms keep their captions.
    void SetSource(std::shared_ptr<const TLanguageLibrary> source);
    std::shared_ptr<const TLanguageLibrary> Source() const;

    int LanguageCount() const;
    QString LanguageById(int index) const;
    int IndexOfLangID(int langId) const;
    int CurrentLanguage() const;
    // Values outside 0..LanguageCount()-1 are ignored.
    void SetCurrentLanguage(int index);
    QString CurLanguageName() const;
    // 9 (English) when there is no current language.
    int CurLanguageID() const;
    // The number as upper-case hex of at least two digits ("09" without a language).
    QString CurLanguageIDStr() const;

    // The whole text, "{HINT}" part included, with "#13" and "%appname%" resolved.
    // Empty without a current language, for Id < 0 or a missing text. Any thread.
    QString TranslateStr(int Id) const;
    // The text before any "{HINT}", resolved; OldCaption when that is empty.
    QString GetCaption(int Index, const QString& OldCaption = QString()) const;
    // As GetCaption without the fallback, with the "&" accelerator marks removed.
    QString CleanText(int Index) const;

    // The object (and, for a menu, everything in it) keeps its texts when a
    // form is translated.
    void AddExclusion(QObject* Value);
    bool IsListedExclusion(const QObject* object) const;

    // Widgets and actions whose number equals it are left alone (0 = untagged).
    int NoTransTag() const { return fNoTransTag; }
    void SetNoTransTag(int value) { fNoTransTag = value; }

    // Called on the main thread with the English error text ("Error reading
    // languages." and the others); the text also goes to the debug log.
    std::function<void(const QString&)> OnError;

    // "#13" becomes a CR; "##13" keeps the three characters "#13".
    static QString ConvertLineBreaks(const QString& text);
    // The text as a Qt widget shows it: texts break lines with CR (and CR LF),
    // Qt only at LF. Translate puts texts into widgets through it.
    static QString DisplayText(const QString& text);
    // Scanning from the end, a single "&" is dropped and "&&" becomes "&".
    static QString RemoveAccelerators(const QString& text);

private:
    friend class TFormTranslator;

    // Marks the text number of the hint in a text: "Caption{HINT}17".
    static inline const QString HintMark = QStringLiteral("{HINT}");

    struct Language {
        QString name;
        int base = 0;
        int number = 9;
    };
    // Replaced whole, never changed in place, so readers on other threads can
    // keep using the copy they took.
    struct State {
        std::shared_ptr<const TLanguageLibrary> source;
        std::vector<Language> languages;
        int current = -1;
    };

    std::shared_ptr<const State> Snapshot() const;
    void Publish(std::shared_ptr<const State> state);
    // Raw text n of the snapshot's current language, cut to MaxTextLength.
    static QString ReadText(const State& state, qint64 n);
    QString Resolve(const QString& text) const;
    QString CaptionOf(const State& state, int index) const;
    void ReportError(const QString& message) const;
    void ReportReadError() const;

    mutable std::mutex fLock; // guards fState, the pointer only
    std::shared_ptr<const State> fState;
    int fNoTransTag = 0;
    QList<QPointer<QObject>> fExclusions;
};

// The program's translator. SetTranslator points it at another instance (tests);
// nullptr restores the built-in one, which reads the built-in English table.
// Returns the previous instance.
TFTLanguage& Translator();
TFTLanguage* SetTranslator(TFTLanguage* translator);

// The program's display name, put in for "%appname%"; start-up sets it from the
// installation, "Vondraskellin" until then.
QString AppTitle();
void SetAppTitle(const QString& title);
