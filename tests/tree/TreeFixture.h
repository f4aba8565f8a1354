// A small in-memory library for the tree tests: a root with one phrase file,
// folders and phrases made by the data model's own paths.
#pragma once

#include "data/CustomVdkFolder.h"
#include "data/VdkPhrase.h"
#include "storage/CustomVdkFile.h"
#include "storage/VdkFile.h"
#include "storage/VdkMainFile.h"

#include <QStringList>

class TreeLibrary {
public:
    TreeLibrary();

    TVdkMainFile Root;
    TCustomVdkFile* File = nullptr;

    // Appended at the end of the folder.
    TVdkPhrase* Phrase(TCustomVdkFolder* folder, const QString& desc, const QString& text,
                       const QString& autotext = QString());
    TCustomVdkFolder* Folder(TCustomVdkFolder* folder, const QString& desc);
    // The descriptions of the folder's children, in order.
    static QStringList Children(const TCustomVdkFolder* folder);
};
