// A TextExpander snippet file as a phrase file: its groups become TextExpander
// group folders, its snippets TextExpander phrases, and the tree is written
// back in the file's own layout (every folder at any depth as a group).
#pragma once

#include <QByteArray>
#include <QString>

class TCustomVdkFolder;

namespace vdkte {

// Fills the (empty, loading) file from the file's bytes and keeps the file's
// top-level keys in header. Raises EVdkFileError when the bytes are no snippet file.
void LoadTextExpanderFile(TCustomVdkFolder& file, const QByteArray& bytes, QString& header);
// The file's bytes for the tree below file.
QByteArray SaveTextExpanderFile(TCustomVdkFolder& file, const QString& header);

} // namespace vdkte
