// An INI-like settings store over an XML file: values addressed by section
// and key, read with a default, kept in memory until UpdateFile writes the
// whole document atomically. Used for config.xml and the desktop layout file.
// Main thread only; one instance per file.
#pragma once

#include "core/DateTime.h"

#include <QDomDocument>
#include <QString>
#include <optional>

class QIODevice;

class TXMLConfigFile {
public:
    // The documents a new store starts from ("\r" is a CR, as the files have it).
    static const QString ConfigHeader;  // <xml>\r<vdkconfig>\r</vdkconfig>\r</xml>
    static const QString DesktopHeader; // <xml>\r<desktop>\r</desktop>\r</xml>

    // Loads AFileName. When the file is missing the document is Header. When it
    // exists but cannot be read as XML it is kept beside under the name
    // DamagedFileName() (so a later UpdateFile never overwrites the user's
    // settings), the failure is logged, and the document is Header.
    TXMLConfigFile(const QString& AFileName, const QString& Header);
    // A copy would share the document with the original.
    TXMLConfigFile(const TXMLConfigFile&) = delete;
    TXMLConfigFile& operator=(const TXMLConfigFile&) = delete;

    QString FileName() const { return fFileName; }
    void SetFileName(const QString& fileName) { fFileName = fileName; }
    QDomDocument& XML() { return fXML; }
    // Where a damaged file was put aside at load; empty when none was.
    QString DamagedFileName() const { return fDamagedFileName; }

    // Typed access. Blanks are removed from Section and Name ("Phrase File" is
    // the element PhraseFile). Reads give Default when the section or key is
    // missing, has no text, holds elements instead of text, or does not parse.
    QString ReadString(const QString& Section, const QString& Name, const QString& Default) const;
    int ReadInteger(const QString& Section, const QString& Name, int Default) const;
    // "0" is false, any other text true.
    bool ReadBool(const QString& Section, const QString& Name, bool Default) const;
    // Floats are written with "," whatever the locale; "1.5" does not parse.
    double ReadFloat(const QString& Section, const QString& Name, double Default) const;
    TDateTime ReadDateTime(const QString& Section, const QString& Name, TDateTime Default) const;
    // The key element as XML text, its own tags included.
    QString ReadXML(const QString& Section, const QString& Name, const QString& Default) const;
    bool ValueExists(const QString& Section, const QString& Name) const;

    // Writes create the section and key when missing. They raise EVdkXMLError for
    // a name that cannot be an element name, for invalid XML given to WriteXML,
    // and when the document has no element to hold sections. Characters XML
    // cannot carry (most control characters) are left out of written texts.
    void WriteString(const QString& Section, const QString& Name, const QString& Value);
    void WriteInteger(const QString& Section, const QString& Name, int Value);
    void WriteBool(const QString& Section, const QString& Name, bool Value);
    void WriteFloat(const QString& Section, const QString& Name, double Value);
    void WriteDateTime(const QString& Section, const QString& Name, TDateTime Value);
    // Makes a copy of the root element of the XML text Value the key's only child.
    void WriteXML(const QString& Section, const QString& Name, const QString& Value);

    // Binary values are upper-case hexadecimal text, two digits per byte.
    // Decodes into Value at its position (which is kept) and returns the number
    // of bytes from there to the end; 0 without touching Value when the key is
    // missing or empty. Decoding stops at the first character that is not hex.
    int ReadBinaryStream(const QString& Section, const QString& Name, QIODevice& Value) const;
    // Writes the bytes from Value's position to its end.
    void WriteBinaryStream(const QString& Section, const QString& Name, QIODevice& Value);

    // Path access. Paths are evaluated from the document element; supported forms:
    //   ""                  the document element itself
    //   "a/b/c"             child elements by name, step by step
    //   "*", ".", ".."      any child element, the node itself, its parent
    //   "/xml/a"            absolute: the first step names the document element
    // Where a step matches several elements the first in document order is used.
    // Other XPath forms (predicates, axes, attributes, functions) select nothing.
    bool PathExists(const QString& APath) const;
    // The text of the selected node; empty when nothing is selected.
    QString SelectXPath(const QString& APath) const;
    // Below the selected element finds or creates the child Name (blanks removed)
    // and sets its text; an empty Value leaves an existing text as it is.
    // Nothing happens when the path selects nothing.
    void WriteValue(const QString& APath, const QString& Name, const QString& Value);
    // Creates the "/"-separated element path below the document element
    // (a leading "/" is ignored), each step found by name or appended.
    void ForceNodes(const QString& APath);
    // Removes the child element ANode of the element AParent selects, if any.
    void DeleteNode(const QString& AParent, const QString& ANode);

    // Writes the whole document, indented, as UTF-8 to FileName: a temporary file
    // in the same folder, flushed and renamed over the old one; the file is 0600.
    // Raises EVdkFileError when it cannot be written; the old file is then intact.
    void UpdateFile();

private:
    QDomElement SectionRoot() const;
    QDomElement GetKeyNode(const QString& Section, const QString& Name, bool Create);
    QDomElement FindKeyNode(const QString& Section, const QString& Name) const;
    // The key's text, or no value when the key is missing or unreadable.
    std::optional<QString> KeyText(const QString& Section, const QString& Name) const;
    void SetText(QDomElement element, const QString& value);
    QDomNode SelectNode(const QString& APath) const;
    void LoadHeader(const QString& header);
    void PutDamagedFileAside(const QString& reason);

    QDomDocument fXML;
    QString fFileName;
    QString fDamagedFileName;
    bool fKeepFailed = false; // the damaged file could not be put aside: never overwrite it
};
