/*
 * Turns input calls into lines of text in Events and sends nothing. Keys, characters, mouse and
 * blocking all go through record, which appends the line, counts it while a hold is set and lets
 * the test step in through OnEvent. TypedText reads the same lines back, so their wording is a
 * format that both sides depend on.
 */
#include "platform/fake/FakeInputSink.h"

#include "core/VirtualKeys.h"
#include "platform/OwnInput.h"

namespace vdk {

bool TFakeInputSink::record(const QString& line)
{
    // A refused event leaves no trace: no line, no count and no callback.
    if (Refuse)
        return false;
    Events << line;
    if (Holding.count() > 0)
        ++HeldEvents;
    // Runs after the line is stored, so the callback sees it in Events and can set Refuse to stop
    // the next event.
    if (OnEvent)
        OnEvent();
    return true;
}

bool TFakeInputSink::KeyEvent(quint8 vk, bool down, bool extended, quint32 extraInfo)
{
    QString line = QStringLiteral("%1 %2").arg(down ? "down" : "up").arg(vk);
    if (extended)
        line += QStringLiteral(" ext");
    if (extraInfo == SyntheticInputMarker)
        line += QStringLiteral(" own");
    // Toggled ahead of record so that OnEvent already sees the new state; 1 - NumLock swaps 0 and
    // 1, and the unknown state -1 stays.
    if (vk == VK_NUMLOCK && down && NumLock >= 0 && !Refuse)
        NumLock = 1 - NumLock;
    return record(line);
}

bool TFakeInputSink::PasteChord(quint32 extraInfo)
{
    // The chain stops at the first refusal: if OnEvent sets Refuse after the first event, only
    // Ctrl's press is recorded and the result is false.
    return KeyEvent(VK_CONTROL, true, false, extraInfo) && KeyEvent('V', true, false, extraInfo)
           && KeyEvent('V', false, false, extraInfo) && KeyEvent(VK_CONTROL, false, false, extraInfo);
}

bool TFakeInputSink::UnicodeChar(char32_t ch, quint32 extraInfo)
{
    QString line = QStringLiteral("char ") + QString::fromUcs4(&ch, 1);
    if (extraInfo == SyntheticInputMarker)
        line += QStringLiteral(" own");
    return record(line);
}

bool TFakeInputSink::MouseButton(int button, bool down)
{
    return record(QStringLiteral("mouse %1 %2").arg(down ? "down" : "up").arg(button));
}

bool TFakeInputSink::MoveMouse(int x, int y, bool relative)
{
    return record(QString::fromLatin1(relative ? "move rel %1,%2" : "move %1,%2").arg(x).arg(y));
}

bool TFakeInputSink::BlockInput(bool on)
{
    return record(QString::fromLatin1(on ? "block on" : "block off"));
}

bool TFakeInputSink::HoldOtherClients(std::chrono::milliseconds span)
{
    Holding = span;
    return !Refuse;
}

bool TFakeInputSink::PostCharToWindow(quint64 window, char32_t ch)
{
    return record(QStringLiteral("post %1 ").arg(window) + QString::fromUcs4(&ch, 1));
}

QString TFakeInputSink::TypedText() const
{
    QString text;
    for (const QString& e : Events) {
        if (e.startsWith(QLatin1String("char "))) {
            QString c = e.mid(5);
            // "char a own" is "a own" after mid(5), and dropping the 4 characters of the suffix
            // leaves "a".
            if (c.endsWith(QLatin1String(" own")))
                c.chop(4);
            text += c;
        } else if (e.startsWith(QLatin1String("down "))) {
            // Field 1 is the key code whatever follows it: "down 13 own" gives 13.
            const int vk = e.section(QLatin1Char(' '), 1, 1).toInt();
            if (vk == VK_RETURN)
                text += QLatin1Char('\r');
            else if (vk == VK_TAB)
                text += QLatin1Char('\t');
            else if (vk == VK_BACK)
                text.chop(1);
        }
    }
    return text;
}

} // namespace vdk
