// Hands the elements of a phrase document to the nodes. An element that a
// node cannot read is logged and counted by the reader, and its phrase file
// is marked as loaded with errors, so that a later save cannot silently drop
// what was not read.
#pragma once

#include "core/PhraseXMLReader.h"

class TCustomVdkData;
class TCustomVdkFolder;

namespace vdkdata {

// The data handler of a node's element.
TXMLDataEvent NodeDataEvent(TCustomVdkData* node);
// Gives a start tag's element, its children and its end to the node.
void HandOver(TXMLTag* tag, TCustomVdkData* node);
// Reads the elements of `text` into `folder` (the folder's own element is
// the outer one, or the children alone). The file of `folder` is marked when
// any element failed.
TXMLParseResult ReadIntoFolder(TCustomVdkFolder* folder, const QString& text);

} // namespace vdkdata
