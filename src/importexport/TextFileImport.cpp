#include "importexport/TextFileImport.h"

#include "core/ForeignText.h"

namespace vdkimport {

TImportNodes TextRecordsToNodes(const std::vector<TTextRecord>& records, int layout, int maxDescLength)
{
    // For each layout: the field of the phrase text, of the abbreviation, of the description (-1 none).
    static constexpr int kMap[5][3] = {{0, -1, 0}, {1, 0, 1}, {0, 1, 0}, {1, 2, 0}, {2, 1, 0}};
    const int row = layout >= 0 && layout < 5 ? layout : 0;
    // Macros arrive as written, value macros live; the import asks before the
    // ones that act (run, open, mail ...) go live, as for phrase files.
    TImportNodes nodes;
    nodes.reserve(qsizetype(records.size()));
    for (const TTextRecord& record : records) {
        const auto field = [&](int index) { return index >= 0 ? record.Fields.value(index) : QString(); };
        const QString text = field(kMap[row][0]);
        if (text.isEmpty())
            continue;
        nodes.append(TImportNode::Phrase(DescriptionFromText(field(kMap[row][2]), maxDescLength),
                                         text, field(kMap[row][1]).trimmed()));
    }
    return nodes;
}

} // namespace vdkimport
