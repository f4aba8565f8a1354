// The node clipboard format: copied items travel as one encrypted phrase
// archive in memory, whose entry "phrases.vkp" holds their phrase XML (and
// whose further entries the items' pictures), so that they can be pasted into
// another file or another instance of the program. Clipboard data comes from
// outside: it is read with the phrase XML reader under the same limits as a
// phrase file, and only item elements are taken from it.
#pragma once

#include <QByteArray>
#include <QList>

class TCustomVdkData;
class TCustomVdkFolder;

namespace vdknodeclip {

// A private type: any program may offer plain XML, only this one offers ours.
inline constexpr char MimeType[] = "application/x-vondraskellin-nodes";

// The archive of the items in the order given, with the header of the file
// that holds the first one. Raises EVdkFileError.
QByteArray EncodeNodes(const QList<TCustomVdkData*>& items);

// Reads the items of an archive into Target, after After (nullptr: appended).
// Returns the items made, in order. A damaged, foreign or oversized archive
// raises EVdkFileError with text 2854 and adds nothing.
QList<TCustomVdkData*> DecodeNodes(const QByteArray& bytes, TCustomVdkFolder* target, TCustomVdkData* after);

} // namespace vdknodeclip
