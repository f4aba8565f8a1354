// One phrase with 50 value macros (dates, calculations, text functions) expanded
// through the macro engine, innermost macro first, as the expansion loop does.
#include "macros/MacroEngine.h"
#include "macros/fake/FakeMacroClock.h"

#include <benchmark/benchmark.h>

namespace {

// A fixed set of macro texts is repeated into one long phrase, and the timed loop resolves that
// phrase again and again with a single engine on a fake clock. Expansion works on its own copy of
// the text, so each pass starts from the unexpanded phrase. A trial run before the timing stops
// the benchmark if a macro fails or an opening mark is left over.
QString Phrase()
{
    const QString pieces[] = {
        QStringLiteral("{#date} "),
        QStringLiteral("{#datetime -f dddd, d mmmm yyyy -s +3w} "),
        QStringLiteral("{#time -rp 15} "),
        QStringLiteral("{#calc (12,5 + 7) * 2^3 -round 2} "),
        QStringLiteral("{#calc 1.234.567+1 -thousands , -decimalmark .} "),
        QStringLiteral("{#uppercase hello world} "),
        QStringLiteral("{#substr Hello World -from 7 -count 5} "),
        QStringLiteral("{#replace a-b-c -oldtext - -newtext +} "),
        QStringLiteral("{#cond -if {#calc 2*3} > 5 -then big -else small} "),
        QStringLiteral("{#uppercaseword {#trim   the quick fox  }} "),
    };
    QString text;
    for (int i = 0; i < 45; ++i)
        text += pieces[i % 10];
    return text; // 45 macros above, 5 more nested inside them (cond and uppercaseword)
}

// Replaces each macro by its result, innermost first; a failed macro gives nothing.
QString Expand(vdkmacro::TMacroEngine& engine, QString text, int& failures)
{
    for (;;) {
        // The first closing brace and the last opening mark before it enclose a macro with nothing
        // nested in it. In "{#cond -if {#calc 2*3} > 5 ...}" that is the calc, whose result
        // becomes part of the cond's text before the cond is run.
        const qsizetype close = text.indexOf(QLatin1Char('}'));
        if (close < 0)
            return text;
        const qsizetype open = text.lastIndexOf(QStringLiteral("{#"), close);
        // A closing brace with no opening mark before it ends the expansion, and the rest of the
        // text stays as it is.
        if (open < 0)
            return text;
        // Drops the two opening characters and the brace: "{#date}" at 0 has close = 6, so mid(2,
        // 4) gives "date".
        const QString macro = text.mid(open + 2, close - open - 2);
        const bool ok = engine.ExecuteMacroCommand(macro);
        failures += ok ? 0 : 1;
        text.replace(open, close - open + 1, ok ? engine.GetLastMacroResult() : QString());
    }
}

void MacroExpansion50(benchmark::State& state)
{
    vdkmacro::TFakeMacroClock clock(46'000.4375);
    vdkmacro::TMacroServices services;
    services.Clock = &clock;
    vdkmacro::TMacroEngine engine(services);
    const QString phrase = Phrase();
    int failures = 0;
    const QString once = Expand(engine, phrase, failures);
    if (failures != 0 || once.contains(QStringLiteral("{#"))) {
        state.SkipWithError("the phrase does not expand cleanly");
        return;
    }
    for (auto _ : state) {
        // Done inside the loop, so its cost is part of the measured time.
        engine.ResetMacroState();
        benchmark::DoNotOptimize(Expand(engine, phrase, failures));
    }
    state.counters["macros"] = 50;
}

} // namespace

BENCHMARK(MacroExpansion50)->Name("macro-expansion-50")->Iterations(10'000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
