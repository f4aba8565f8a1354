// The text of word-processor documents, read without a word processor:
// .docx and .odt by their XML inside the ZIP container, .doc through antiword
// or catdoc when one of them is installed.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace vdkimport {

// The paragraphs of an Office Open XML (.docx) or OpenDocument (.odt)
// document held in Bytes, one per line; manual line breaks become line breaks
// and tabs stay tabs. Raises EVdkError when the container or its text part
// cannot be read.
QStringList ReadDocxLines(const QByteArray& bytes);
QStringList ReadOdtLines(const QByteArray& bytes);

// The AutoText entries of a word-processor template (.dotm, .dotx): name and
// text of each building block of the AutoText gallery, in file order.
struct TAutoTextEntry {
    QString Name;
    QString Value;
};
QList<TAutoTextEntry> ReadTemplateAutoText(const QByteArray& bytes);

// The word processor's own lists, as LibreOffice keeps them in its profile:
// the AutoCorrect replacement list of a language (acor_<language>.dat: the
// typed word as Name, its replacement as Value) and an AutoText group (.bau:
// each block's name and text). Both raise EVdkError when the file cannot be read.
bool IsAutoCorrectList(const QByteArray& bytes);
QList<TAutoTextEntry> ReadAutoCorrectList(const QByteArray& bytes);
QList<TAutoTextEntry> ReadAutoTextGroup(const QByteArray& bytes);

// The lines of a binary .doc file through an installed converter; raises
// EVdkError naming the packages to install when there is none.
QStringList ReadDocLines(const QString& fileName);

// The lines of any file the text import reads, by its extension: documents
// as above, every other file as text (byte-order mark, else UTF-8, else
// Windows-1252).
QStringList ReadTextImportLines(const QString& fileName);

} // namespace vdkimport
