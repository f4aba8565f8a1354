// The program's own wiring over the fake desktop, started on folders of a
// temporary tree: what the program-level tests share.
#pragma once

#include "app/ProgramWiring.h"
#include "controls/FakeDialogService.h"
#include "platform/fake/FakePlatform.h"

#include "TestSupport.h"

#include <QDir>

struct TProgramOnTempFolders {
    vdktest::TempDir Dir;
    TFakeDialogService Dialogs;
    vdk::TFakePlatform Platform;
    TProgramWiring Program;
    TStartupInput Input;

    // A tray backend handed in (a fake) stands for the desktop's own.
    explicit TProgramOnTempFolders(std::unique_ptr<TTrayBackend> tray = nullptr)
        : Program(Platform, std::move(tray))
    {
        QDir(Dir.path()).mkpath("data");
        QDir(Dir.path()).mkpath("run");
        Input.ExeFolder = Dir.path() + "/exe/";
        // The search for phrase servers stays on this machine.
        Input.Environment = [](const char* name) {
            return qstrcmp(name, "VDK_DISCOVERY_BROADCAST") == 0 ? QStringLiteral("127.0.0.1") : QString();
        };
        Input.InstalledFolders = [this] {
            TProgramFolders f;
            f.UserDataFolder = Dir.path() + "/data/";
            f.DocumentsDataFolder = Dir.path() + "/docs/";
            f.TempDataFolder = Dir.path() + "/run/";
            return f;
        };
        Input.DelayMs = 0;
    }
};
