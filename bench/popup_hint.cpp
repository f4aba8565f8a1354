// The hint of one popup row whose phrase (about 1,000 characters) holds five value
// macros, computed as the popup asks for it: the phrase's plain text through the
// preview expansion that the program hangs on the library's hint event.
#include "data/VdkPhrase.h"
#include "expansion/ValueMacros.h"
#include "storage/CustomVdkFile.h"
#include "storage/VdkFile.h"
#include "storage/VdkMainFile.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

// Lets the macro expander find phrases by abbreviation in the main file. It holds only a
// reference, so the file must outlive it.
class TLookup : public vdk::IAutotextLookup {
public:
    explicit TLookup(TVdkMainFile& root) : fRoot(root) {}
    QList<TVdkData*> FindAutotext(const QString& autotext) override
    {
        QList<TVdkData*> list;
        fRoot.FindAutotext(autotext, list);
        return list;
    }

private:
    TVdkMainFile& fRoot;
};

QString PhraseText()
{
    const QString filler = QStringLiteral("Thank you for your message about the order. ");
    QString text = QStringLiteral("Dear customer, {#date} ");
    const QString macros[] = {QStringLiteral("{#uppercase order} "), QStringLiteral("{#calc 12*3} "),
                              QStringLiteral("{#time} "), QStringLiteral("{#insert zsig}")};
    // Index of the next macro to place. One goes in whenever the text has passed another 180
    // characters: four fillers of 44 after the opening 23 make 199, so the first follows there.
    int next = 0;
    // About 1,000 characters in all, under the hint's length limit.
    while (text.size() < 950) {
        text += filler;
        if (text.size() > 180 * (next + 1) && next < 4)
            text += macros[next++];
    }
    // Adds whatever the loop did not place, so the text holds all four even if the filler or the
    // limit is changed.
    while (next < 4)
        text += macros[next++];
    return text;
}

void PopupHint1k(benchmark::State& state)
{
    vdkstorage::RegisterFileClasses();
    TVdkMainFile root(vdkdata::TUserIdentity{QStringLiteral("ann"), {}, {}});
    auto* file = vdk::FileAt(root.Add(vdkdt::File, QStringLiteral("f"), QString(), true));
    auto* signature = static_cast<TVdkPhrase*>(
        file->RootFolder()->InsertNew(nullptr, vdkdt::Phrase, QStringLiteral("signature"), QString(), true));
    signature->SetDataStream(QStringLiteral("Ann"), QString(), QString(), nullptr, nullptr, QString(), QString());
    // The abbreviation that {#insert zsig} looks up; its phrase text "Ann" is what the check below
    // searches for.
    signature->SetAutotext(QStringLiteral("zsig"));
    auto* phrase = static_cast<TVdkPhrase*>(
        file->RootFolder()->InsertNew(nullptr, vdkdt::Phrase, QStringLiteral("reply"), QString(), true));
    phrase->SetDataStream(PhraseText(), QString(), QString(), nullptr, nullptr, QString(), QString());

    TLookup lookup(root);
    vdk::TValueMacroExpander values(lookup);
    // The handler captures values by reference, so hints may be asked for only while values
    // exists. A node that is no TVdkData reaches the expander as null.
    root.DataEvents().OnPopupItemHint = [&values](TCustomVdkData* node, QString& hint) {
        hint = values.ExpandPreviewMacros(hint, dynamic_cast<TVdkData*>(node));
    };
    // One untimed hint proves the expansion works: ORDER comes from the uppercase macro, 36 from
    // 12*3 and Ann from the inserted phrase. Date and time vary, so they are covered only by the
    // test that no "{#" is left.
    const QString once = phrase->GetMenuHint(nullptr);
    if (once.contains(QStringLiteral("{#")) || !once.contains(u"ORDER") || !once.contains(u"36") || !once.contains(u"Ann")) {
        state.SkipWithError("the hint does not preview the macros");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(phrase->GetMenuHint(nullptr));
    // Length of the source text with its macros unexpanded, not of the hint.
    state.counters["chars"] = double(PhraseText().size());
    // The date in the opening and the four from the array; keep it in step with PhraseText.
    state.counters["macros"] = 5;
}

} // namespace

BENCHMARK(PopupHint1k)->Name("popup-hint-1k")->Iterations(5'000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
