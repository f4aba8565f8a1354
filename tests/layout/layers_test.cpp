// The layer table in src/layers.txt holds: no #include and no link under src/
// crosses the layers against it.
#include "LayerTable.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Creates the parent folders and appends, so a second write to the same path adds to the text and
// does not replace it.
void writeFile(const QString& path, const QString& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // ASSERT_TRUE leaves this helper alone; the calling test records the failure and goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append)) << qPrintable(path);
    f.write(text.toUtf8());
}

} // namespace

TEST(Layers, TheSourceTreeKeepsTheLayerTable)
{
    const QString src = vdktest::sourceDir() + QStringLiteral("/src");
    TLayerTable table;
    ASSERT_TRUE(table.Load(src + QStringLiteral("/layers.txt"))) << qPrintable(table.Errors.join('\n'));
    // Reached only with a table that loaded without errors. Each finding becomes a failure of its
    // own, with "src/" put back in front because Check names files relative to that folder.
    const QStringList problems = table.Check(src);
    for (const QString& p : problems)
        ADD_FAILURE() << "src/" << qPrintable(p);
    EXPECT_TRUE(problems.isEmpty());
}

// Each kind of forbidden edge in a small tree of its own, and the allowed ones
// beside them: the check reports exactly the forbidden ones, where they are.
TEST(Layers, EveryKindOfForbiddenEdgeIsReportedWithItsPlace)
{
    vdktest::TempDir dir;
    const QString src = dir.path() + QStringLiteral("/src");
    // The order of the layer lines gives the ranks core 0, platform 1, x11 2, data 3 and shell 4.
    // From data to x11 is therefore a step down that the ranks would allow, and the never line
    // alone forbids it. x11 lies inside the folder of platform, which exercises the choice of the
    // longer folder.
    writeFile(src + "/layers.txt",
              "layer core core/ vdk_core\n"
              "layer platform platform/ vdk_platform\n"
              "layer x11 platform/x11/ vdk_x11\n"
              "layer data data/ vdk_data\n"
              "layer shell shell/ vdk_shell app\n"
              "outside xlib <X11/ <xcb/ link PkgConfig::X\n"
              "allow xlib x11\n"
              "never data platform x11 # the model knows no keystrokes\n"
              "only data use data/Store.h TStore TSecondStore # the model keeps its stores\n"
              "unnamed Secret data core # the model keeps no secrets\n"
              "exception data/Old.h Secret # goes soon\n"
              "exception data/Gone.h Secret # went\n"
              "exception core/Legacy.cpp \"shell/Main.h\" # moves down soon\n"
              "exception core/Gone.cpp \"shell/Main.h\" # the edge went\n");
    struct Case {
        const char* file;
        const char* text;
        QStringList expected;
    };
    const Case cases[] = {
        {"core/A.cpp", "#include \"core/A.h\"\n#include \"B.h\"\n#include <QString>\n", {}},
        {"core/Up.cpp", "#include \"core/A.h\"\n  #  include \"data/Node.h\"\n",
         {"core/Up.cpp:2: core uses data, a layer above it (#include \"data/Node.h\")"}},
        {"data/Node.h", "#pragma once\n#include \"core/A.h\"\n#include \"platform/x11/Keys.h\"\n",
         {"data/Node.h:3: data never uses x11: the model knows no keystrokes (#include \"platform/x11/Keys.h\")"}},
        {"shell/W.cpp", "#include \"data/Node.h\"\n#include <xcb/xcb.h>\n",
         {"shell/W.cpp:2: shell uses xlib, which only x11 may use (#include <xcb/xcb.h>)"}},
        {"platform/x11/X.cpp", "#include <X11/Xlib.h>\n#include \"platform/P.h\"\n", {}},
        {"shell/Stray.cpp", "#include \"ui/Form.h\"\n",
         {"shell/Stray.cpp:1: the header lies in no layer's folder (#include \"ui/Form.h\")"}},
        {"misc/M.cpp", "int x;\n", {"misc/M.cpp:1: the file lies in no layer's folder"}},
        {"core/Legacy.cpp", "#include \"shell/Main.h\"\n", {}},
        {"data/Store.cpp", "#include \"data/Store.h\"\nTStore* MakeStore();\n", {}},
        {"shell/Files.cpp",
         "#include \"data/Node.h\"\n#include \"data/Store.h\"\nauto* s = dynamic_cast<TStore*>(n);\n"
         "TStoreFacts f; // facts, not the store\nint k = TSecondStore::Kind;\n",
         {"shell/Files.cpp:2: shell never names \"data/Store.h\": the model keeps its stores",
          "shell/Files.cpp:3: shell never names TStore: the model keeps its stores",
          "shell/Files.cpp:5: shell never names TSecondStore: the model keeps its stores"}},
        {"data/Word.cpp", "int x;\n// Secrets kept here\nint y; // secret in lower case is another word\n",
         {"data/Word.cpp:2: data never names Secret: the model keeps no secrets"}},
        {"data/Old.h", "// Secret\n", {}},
        {"data/Gone.h", "// nothing to hide\n", {}},
        {"shell/Word.cpp", "// the shell may name a Secret\n", {}},
        {"data/CMakeLists.txt", "# the model\nvdk_add_library(vdk_data DEPS vdk_core\n  vdk_platform) # not so\n",
         {"data/CMakeLists.txt:2: data never uses platform: the model knows no keystrokes (vdk_data links vdk_platform)"}},
        {"core/CMakeLists.txt",
         "vdk_add_library(vdk_core DEPS Qt6::Core)\nforeach(lib vdk_platform vdk_none)\n"
         "  if(TARGET ${lib})\n    target_link_libraries(vdk_core PUBLIC ${lib})\n  endif()\nendforeach()\n",
         {"core/CMakeLists.txt:4: core uses platform, a layer above it (vdk_core links vdk_platform)",
          "core/CMakeLists.txt:4: the library belongs to no layer (vdk_core links vdk_none)"}},
        {"platform/x11/CMakeLists.txt", "add_library(vdk_x11 STATIC X.cpp)\ntarget_link_libraries(vdk_x11 PRIVATE PkgConfig::X)\n", {}},
        {"shell/CMakeLists.txt",
         "vdk_add_library(vdk_shell DEPS vdk_data \"PkgConfig::X\")\nadd_executable(extra main.cpp)\n",
         {"shell/CMakeLists.txt:1: shell uses xlib, which only x11 may use (vdk_shell links PkgConfig::X)",
          "shell/CMakeLists.txt:2: the library extra belongs to no layer"}},
    };
    // Both exceptions excuse nothing, in two ways: data/Gone.h is written without the word, while
    // core/Gone.cpp does not exist in the tree at all. They belong to no case, so they are listed
    // before the loop adds the rest.
    QStringList expected{"core/Gone.cpp:1: the exception for \"shell/Main.h\" names an edge the code no longer has",
                         "data/Gone.h:1: the exception for Secret names an edge the code no longer has"};
    for (const Case& c : cases) {
        writeFile(src + '/' + c.file, QString::fromUtf8(c.text));
        expected << c.expected;
    }
    TLayerTable table;
    ASSERT_TRUE(table.Load(src + "/layers.txt")) << qPrintable(table.Errors.join('\n'));
    QStringList got = table.Check(src);
    // Check reports file by file with the unused exceptions last, while the cases stand in an
    // order of their own. Sorting both sides compares contents, and duplicates still count.
    got.sort();
    expected.sort();
    EXPECT_EQ(got, expected);
}

TEST(Layers, ATableLineThatCannotBeReadIsAnError)
{
    vdktest::TempDir dir;
    // Every table but the last starts with a good layer line or breaks that very line, so the
    // number in the expected text shows which line was refused. Layer names that do not exist
    // carry a reason, since without one the line would fail earlier as "not a table line".
    const struct {
        const char* table;
        const char* error;
    } cases[] = {
        {"layer core core/ vdk_core\nlayers data data/ vdk_data\n", ":2: not a table line"},
        {"layer core core/ vdk_core\nnever core shell # no such layer\n", ":2: no layer shell"},
        {"layer core core vdk_core\n", ":1: not a table line"},
        {"layer core core/ vdk_core\nallow xlib core\n", ":2: no outside library xlib"},
        {"layer core core/ vdk_core\nexception core/A.cpp \"x/y.h\"\n", ":2: not a table line"},
        {"layer core core/ vdk_core\nonly core use # nothing named\n", ":2: not a table line"},
        {"layer core core/ vdk_core\nonly core use core/A.h\n", ":2: not a table line"},
        {"layer core core/ vdk_core\nonly shell use core/A.h # no such layer\n", ":2: no layer shell"},
        {"layer core core/ vdk_core\nunnamed Word core\n", ":2: not a table line"},
        {"layer core core/ vdk_core\nunnamed Word shell # no such layer\n", ":2: no layer shell"},
        {"# nothing\n", ": no layers"},
    };
    for (const auto& c : cases) {
        dir.write("layers.txt", c.table);
        TLayerTable table;
        EXPECT_FALSE(table.Load(dir.file("layers.txt"))) << c.table;
        // Searched as a part of the text, because the message begins with the path of the
        // temporary folder.
        EXPECT_TRUE(table.Errors.join('\n').contains(QLatin1String(c.error))) << qPrintable(table.Errors.join('\n'));
    }
}
