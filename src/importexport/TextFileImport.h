// Text lists, CSV files and word-processor documents as phrases: one phrase
// per line, or per record of delimited fields in one of five column layouts.
#pragma once

#include "importexport/ImportTree.h"
#include "importexport/SeparatorDetection.h"

#include <vector>

namespace vdkimport {

// The phrases of the records in a layout: the phrase text, its abbreviation
// and the description as the layout maps the fields. Records without phrase
// text give none; texts are kept literal.
TImportNodes TextRecordsToNodes(const std::vector<TTextRecord>& records, int layout, int maxDescLength);

} // namespace vdkimport
