// A language library in memory and a recorder of translator errors, shared by
// the translator's tests and the form translation tests.
#pragma once

#include "core/Translator.h"

#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace vdktest {

// A string table in memory; ids listed in failing throw as a broken library would.
class TFakeLibrary : public TLanguageLibrary {
public:
    explicit TFakeLibrary(std::map<qint64, QString> strings, std::vector<qint64> failing = {})
        : fStrings(std::move(strings)), fFailing(std::move(failing)) {}
    QString String(qint64 id) const override
    {
        for (auto f : fFailing)
            if (f == id)
                throw std::runtime_error("unreadable");
        auto it = fStrings.find(id);
        return it == fStrings.end() ? QString() : it->second;
    }

private:
    std::map<qint64, QString> fStrings;
    std::vector<qint64> fFailing;
};

std::shared_ptr<const TLanguageLibrary> Library(std::map<qint64, QString> strings,
                                                std::vector<qint64> failing = {})
{
    return std::make_shared<const TFakeLibrary>(std::move(strings), std::move(failing));
}

struct Recorder {
    std::vector<QString> errors;
    void attach(TFTLanguage& t)
    {
        t.OnError = [this](const QString& m) { errors.push_back(m); };
    }
};

} // namespace vdktest
