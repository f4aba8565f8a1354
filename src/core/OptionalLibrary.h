// A system library that only a rarely used feature calls (web requests, mail,
// the directory): loaded on that feature's first use instead of at every
// start, where it and what it pulls in (TLS, Kerberos, SASL) cost resident
// memory and dynamic-linking time before the first keystroke.
#pragma once

#include <QLibrary>
#include <QString>
#include <QStringList>

class TOptionalLibrary {
public:
    // The library's file names in order of preference (sonames of the versions
    // the program can call).
    explicit TOptionalLibrary(QStringList fileNames) : fFileNames(std::move(fileNames)) {}
    TOptionalLibrary(const TOptionalLibrary&) = delete;
    TOptionalLibrary& operator=(const TOptionalLibrary&) = delete;

    // Loads the first of the names that loads; false with the reason in Error().
    bool Load()
    {
        if (fLibrary.isLoaded())
            return true;
        QStringList reasons;
        for (const QString& name : std::as_const(fFileNames)) {
            fLibrary.setFileName(name);
            if (fLibrary.load())
                return true;
            reasons << fLibrary.errorString();
        }
        fError = QStringLiteral("%1 could not be loaded (%2)").arg(fFileNames.value(0), reasons.join(QStringLiteral("; ")));
        return false;
    }

    // Points `function` at the library's `symbol`; false (and the reason in
    // Error()) when the library lacks it.
    template <class F>
    bool Resolve(F& function, const char* symbol)
    {
        function = reinterpret_cast<F>(fLibrary.resolve(symbol));
        if (!function)
            fError = QStringLiteral("%1 has no %2").arg(fLibrary.fileName(), QString::fromLatin1(symbol));
        return function != nullptr;
    }

    const QString& Error() const { return fError; }

private:
    QStringList fFileNames;
    QLibrary fLibrary;
    QString fError;
};
