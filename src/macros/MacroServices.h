// What the macro language needs from the platform, as small injected pieces:
// the clock, the user's date and number formats, and the message box. Tests
// give fakes; the program gives the system versions below.
#pragma once

#include "core/DateTime.h"

#include <QLocale>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace vdkmacro {

// The user's date, time and number formats. Date and time patterns use the
// macro language's own pattern letters (d m y h n s z t c, "/" and ":" for the separators).
struct TMacroLocale {
    QString ShortDateFormat = QStringLiteral("m/d/yyyy");
    QString LongDateFormat = QStringLiteral("dddd, mmmm d, yyyy");
    QString ShortTimeFormat = QStringLiteral("h:nn AMPM");
    QString LongTimeFormat = QStringLiteral("h:nn:ss AMPM");
    QChar DateSeparator = QLatin1Char('/');
    QChar TimeSeparator = QLatin1Char(':');
    // Monday first.
    QStringList ShortDayNames = {QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"),
                                 QStringLiteral("Thu"), QStringLiteral("Fri"), QStringLiteral("Sat"),
                                 QStringLiteral("Sun")};
    QStringList LongDayNames = {QStringLiteral("Monday"), QStringLiteral("Tuesday"),
                                QStringLiteral("Wednesday"), QStringLiteral("Thursday"),
                                QStringLiteral("Friday"), QStringLiteral("Saturday"),
                                QStringLiteral("Sunday")};
    QStringList ShortMonthNames = {QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"),
                                   QStringLiteral("Apr"), QStringLiteral("May"), QStringLiteral("Jun"),
                                   QStringLiteral("Jul"), QStringLiteral("Aug"), QStringLiteral("Sep"),
                                   QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")};
    QStringList LongMonthNames = {QStringLiteral("January"), QStringLiteral("February"),
                                  QStringLiteral("March"), QStringLiteral("April"), QStringLiteral("May"),
                                  QStringLiteral("June"), QStringLiteral("July"), QStringLiteral("August"),
                                  QStringLiteral("September"), QStringLiteral("October"),
                                  QStringLiteral("November"), QStringLiteral("December")};
    QString TimeAMString = QStringLiteral("AM");
    QString TimePMString = QStringLiteral("PM");
    QChar DecimalSeparator = QLatin1Char('.');
    QChar ThousandSeparator = QLatin1Char(',');
    // Fractional digits of a formatted number; Linux locales do not say, so it is a setting.
    int FractionDigits = 2;

    // The formats of a Qt locale, its patterns turned into the macro pattern letters.
    static TMacroLocale FromQLocale(const QLocale& locale, int fractionDigits = 2);
};

// The wall clock in local time, a millisecond tick counter that may wrap, and
// the passing of time while a macro waits.
class IMacroClock {
public:
    virtual ~IMacroClock() = default;
    virtual TDateTime Now() const = 0;
    virtual std::uint32_t TickCount() const = 0;
    // Lets up to that many milliseconds pass with the event loop running.
    virtual void Wait(int milliseconds) const = 0;
};

class TSystemMacroClock : public IMacroClock {
public:
    TDateTime Now() const override;
    std::uint32_t TickCount() const override;
    void Wait(int milliseconds) const override;
};

// Message-box button sets and answers, with their Windows values kept as the stored meaning.
enum TMacroMsgButtons : unsigned {
    mbOk = 0,
    mbOkCancel = 1,
    mbYesNoCancel = 3,
    mbYesNo = 4,
    mbDefButton2 = 0x100,
    mbDefButton3 = 0x200,
};
enum TMacroMsgAnswer : int { idOk = 1, idCancel = 2, idYes = 6, idNo = 7 };

// Asks the user; every window a running macro shows goes through here.
class IMacroDialogs {
public:
    virtual ~IMacroDialogs() = default;
    // Shows a stay-on-top message box; returns the TMacroMsgAnswer of the pressed button.
    virtual int MessageBox(const QString& text, const QString& caption, unsigned flags) = 0;
};

} // namespace vdkmacro
