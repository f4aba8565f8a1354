/*
 * Remembers the separator as current data and shows the page.
 */
#include "editors/SepFrame.h"

TSepFrame::TSepFrame(QWidget* parent) : TEditorFrame(parent) {}

void TSepFrame::LoadData(TCustomVdkData* Data, int, bool)
{
    curData = Data;
    show();
}
