/*
 * Supplies two interchangeable text orders behind TTextCollator, one following the system locale
 * and one comparing plain code units. Callers get them from the factory functions and own the
 * result.
 */
#include "autolearn/TextCollator.h"

#include <QCollator>
#include <QLocale>

namespace vdk {

namespace {

class TLocaleCollator final : public TTextCollator {
public:
    TLocaleCollator()
        : fCollator(QLocale::system())
    {
        fCollator.setCaseSensitivity(Qt::CaseSensitive);
        fCollator.setNumericMode(false);
        fCollator.setIgnorePunctuation(false);
    }
    int Compare(QStringView a, QStringView b) const override
    {
        const int c = fCollator.compare(a, b);
        // A locale may rank differently encoded texts as equal; the code-unit comparison then
        // decides, so 0 is left for identical texts.
        return c != 0 ? c : a.compare(b);
    }

private:
    QCollator fCollator;
};

class TOrdinalCollator final : public TTextCollator {
public:
    int Compare(QStringView a, QStringView b) const override { return a.compare(b); }
};

} // namespace

std::unique_ptr<TTextCollator> MakeLocaleCollator()
{
    return std::make_unique<TLocaleCollator>();
}

std::unique_ptr<TTextCollator> MakeOrdinalCollator()
{
    return std::make_unique<TOrdinalCollator>();
}

} // namespace vdk
