/*
 * Connects the XML reader's tag and data events to phrase nodes. A whole text is parsed with the
 * folder as first receiver, while single tags can be passed on to the node they describe. Both
 * ways share one data handler, which logs a failure, marks the node's file and throws again.
 */
#include "data/NodeReader.h"

#include "core/Exception.h"
#include "core/Logger.h"
#include "data/CustomVdkFolder.h"
#include "data/PhraseFileSide.h"
#include "data/InflateBudget.h"

namespace vdkdata {

namespace {

void MarkFile(TCustomVdkData* node)
{
    if (TPhraseFileSide* file = node->FileSide())
        file->SetLoadedWithErrors(true);
}

} // namespace

TXMLDataEvent NodeDataEvent(TCustomVdkData* node)
{
    // The handler keeps a bare pointer, so the node must outlive the parsing of its element.
    return [node](const QString& name, const QString& text) {
        try {
            node->OnDataTag(name, text);
        } catch (const EVdkException& e) {
            // The element's value is user data: only its name and the reason go to the log.
            DebugLog().Add(QStringLiteral("Failed to read element <%1> of item with ID: %2: %3")
                               .arg(name)
                               .arg(node->StoredID())
                               .arg(e.Message()),
                           true, TLogger::Exceptions);
            MarkFile(node);
            throw;
        } catch (const std::exception& e) {
            DebugLog().Add(QStringLiteral("Failed to read element <%1> of item with ID: %2: %3")
                               .arg(name)
                               .arg(node->StoredID())
                               .arg(QString::fromUtf8(e.what())),
                           true, TLogger::Exceptions);
            MarkFile(node);
            throw;
        }
    };
}

void HandOver(TXMLTag* tag, TCustomVdkData* node)
{
    // A node that is no folder takes no child elements, so any handler set on the tag before is
    // cleared.
    if (TCustomVdkFolder* folder = node->AsFolder())
        tag->TagEvent = [folder](PXMLTag t) { folder->OnTag(t); };
    else
        tag->TagEvent = nullptr;
    tag->DataEvent = NodeDataEvent(node);
}

TXMLParseResult ReadIntoFolder(TCustomVdkFolder* folder, const QString& text)
{
    // Declared before the scope, so the budget outlives the scope that points to it.
    TInflateBudget budget;
    const TInflateBudgetScope charged(&budget);
    TXMLParseResult result = ParseXMLText(
        text, [folder](PXMLTag t) { folder->OnTag(t); }, NodeDataEvent(folder));
    // Exceptions from OnTag bypass NodeDataEvent's marking, so the error count decides here.
    if (result.HandlerErrors > 0)
        MarkFile(folder);
    return result;
}

} // namespace vdkdata
